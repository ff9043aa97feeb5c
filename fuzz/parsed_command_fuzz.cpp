// ParsedCommand on arbitrary bytes (up to a NUL; no bytes stand for a null
// text): its invariants, and its head, parts and value against the pieces
// worked out from where the dots and the first '=' stand.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vorn/parsed_command.h"

namespace {

struct Pieces {
    std::string command;
    std::vector<std::string> parts;
    bool hasValue = false;
    std::string value;
    std::size_t valueAt = 0;  // offset of the value in the text
};

Pieces expectedPieces(const std::string& text) {
    Pieces pieces;
    const std::size_t equals = text.find('=');
    const std::size_t scanned = equals == std::string::npos ? text.size() : equals;
    std::vector<std::size_t> dots;
    for (std::size_t i = 0; i < scanned; ++i) {
        if (text[i] == '.') {
            dots.push_back(i);
        }
    }
    // The 32nd dot ends the scan: what follows it stays in the last part,
    // and an '=' after it is not seen.
    const bool full = dots.size() >= static_cast<std::size_t>(ParsedCommand::MAX_PARTS);
    if (full) {
        dots.resize(ParsedCommand::MAX_PARTS);
    }
    const std::size_t end = full ? text.size() : scanned;
    pieces.command = text.substr(0, dots.empty() ? end : dots[0]);
    for (std::size_t k = 0; k < dots.size(); ++k) {
        const std::size_t from = dots[k] + 1;
        const std::size_t to = k + 1 < dots.size() ? dots[k + 1] : end;
        pieces.parts.push_back(text.substr(from, to - from));
    }
    if (!full && equals != std::string::npos) {
        pieces.hasValue = true;
        pieces.valueAt = equals + 1;
        pieces.value = text.substr(equals + 1);
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data),
                           size > 0 ? strnlen(reinterpret_cast<const char*>(data), size) : 0);
    const ParsedCommand parsed(size > 0 ? text.c_str() : nullptr);
    const Pieces expected = expectedPieces(text);

    VORN_FUZZ_CHECK(parsed.command != nullptr && parsed.value != nullptr);
    for (const char* part : parsed.parts) {
        VORN_FUZZ_CHECK(part != nullptr);
    }
    VORN_FUZZ_CHECK((parsed.buffer == nullptr) == text.empty());
    VORN_FUZZ_CHECK(parsed.partCount >= 0 && parsed.partCount <= ParsedCommand::MAX_PARTS);
    VORN_FUZZ_CHECK(static_cast<std::size_t>(parsed.partCount) == expected.parts.size());
    VORN_FUZZ_CHECK(parsed.hasValue == expected.hasValue);

    VORN_FUZZ_CHECK(parsed.command == expected.command);
    VORN_FUZZ_CHECK(parsed.value == expected.value);
    for (int k = 0; k < parsed.partCount; ++k) {
        VORN_FUZZ_CHECK(parsed.parts[k] == expected.parts[k]);
    }

    // Every text points into the copy or at the one shared empty text, which
    // a command built from no text shows.
    const ParsedCommand none(nullptr);
    const char* const shared = none.command;
    VORN_FUZZ_CHECK(*shared == '\0');
    const auto inCopy = [&](const char* p) {
        return parsed.buffer != nullptr && p >= parsed.buffer && p <= parsed.buffer + text.size();
    };
    VORN_FUZZ_CHECK(parsed.command == (parsed.buffer != nullptr ? parsed.buffer : shared));
    for (int k = 0; k < ParsedCommand::MAX_PARTS; ++k) {
        VORN_FUZZ_CHECK(k < parsed.partCount ? inCopy(parsed.parts[k]) : parsed.parts[k] == shared);
    }
    VORN_FUZZ_CHECK(parsed.value == (parsed.hasValue ? parsed.buffer + expected.valueAt : shared));
    return 0;
}
