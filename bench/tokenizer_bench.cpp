// The reply tokenizer and the dotted command parser, each beside the least
// that any splitter of a private copy must do: allocate, copy and free the
// same text.
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "vorn/decode_vorn_string.h"
#include "vorn/parsed_command.h"

namespace vorn::bench {

namespace {

// A reply of `count` tokens as a host writes them: device numbers, names,
// and every fourth token a quoted group of two words.
std::string reply(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        switch (i % 4) {
            case 0:
                text += std::to_string(11 + i);
                break;
            case 1:
                text += "router";
                break;
            case 2:
                text += std::to_string(400 + i);
                break;
            default:
                text += "'CAR " + std::to_string(i) + "'";
                break;
        }
    }
    return text;
}

// A dotted command of `parts` parts after its head, then "=4".
std::string dotted(int parts) {
    std::string text = "alarm";
    for (int i = 0; i < parts; ++i) {
        text += ".part" + std::to_string(i);
    }
    return text + "=4";
}

// The lowest cost of a private copy: the same allocation, copy and free.
void copyAndFree(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    keep(copy);
    delete[] copy;
}

void decodeReply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = reply(count);
    const int expected =
        count < decodeVORNString::MAX_TOKENS ? count : decodeVORNString::MAX_TOKENS;
    if (const decodeVORNString check(text.c_str(), '\''); check.tokenCount != expected) {
        fail(state, "the reply gave " + std::to_string(check.tokenCount) + " tokens");
        return;
    }
    measure(state, [&] {
        const decodeVORNString tokens(text.c_str(), '\'');
        keep(&tokens);
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void decodeBound(benchmark::State& state) {
    const std::string text = reply(static_cast<int>(state.range(0)));
    measure(state, [&] { copyAndFree(text.c_str()); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseCommand(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::string text = dotted(parts);
    // With 32 parts the "=4" stays in the last part, unsplit.
    const bool value = parts < ParsedCommand::MAX_PARTS;
    if (const ParsedCommand check(text.c_str());
        check.partCount != parts || check.hasValue != value) {
        fail(state, "the command gave " + std::to_string(check.partCount) + " parts");
        return;
    }
    measure(state, [&] {
        const ParsedCommand parsed(text.c_str());
        keep(&parsed);
    });
}

void parseBound(benchmark::State& state) {
    const std::string text = dotted(static_cast<int>(state.range(0)));
    measure(state, [&] { copyAndFree(text.c_str()); });
}

}  // namespace

void registerTokenizerBenchmarks() {
    // One allocation per reply, for the copy, and no more than twice the
    // time of copying it.
    setGoal("decodeVORNString", Goal{2.0, 1.0, true, "exactly 1 alloc", false});
    for (const char* family : {"decodeVORNString", "decodeVORNString/bound"}) {
        registered(benchmark::RegisterBenchmark(
                       family, std::strchr(family, '/') == nullptr ? decodeReply : decodeBound))
            ->Arg(2)
            ->Arg(8)
            ->Arg(32)
            ->Arg(40);
    }
    setGoal("ParsedCommand", Goal{0.0, 1.0, true, "exactly 1 alloc", false});
    for (const char* family : {"ParsedCommand", "ParsedCommand/bound"}) {
        registered(benchmark::RegisterBenchmark(
                       family, std::strchr(family, '/') == nullptr ? parseCommand : parseBound))
            ->Arg(0)
            ->Arg(3)
            ->Arg(32);
    }
}

}  // namespace vorn::bench
