// Where the trace's lines go: the trace to its stream, the messages about
// the run to theirs, both to one under --json; and the located form of a
// message, as compilers write it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/trace.h"
#include "process/temporary_file.h"
#include "test_cases.h"
#include "text/located_message.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

// One row of the table: a place, a severity and a text, with the whole line they must give
// together.
struct LocatedCase {
    Location where;
    Severity severity;
    std::string what;
    std::string message;
    static constexpr auto kNamedBy = &LocatedCase::message;
};

class LocatedMessages : public ::testing::TestWithParam<LocatedCase> {};

TEST_P(LocatedMessages, ReadAsACompilersDo) {
    EXPECT_EQ(locatedMessage(GetParam().where, GetParam().severity, GetParam().what),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocatedMessages,
    ::testing::Values(
        LocatedCase{Location{"bay.facility", 4}, Severity::error, "device \"x\" is wrong",
                    "bay.facility:4: error: device \"x\" is wrong"},
        LocatedCase{Location{"a b.script", 12}, Severity::warning, "w",
                    "a b.script:12: warning: w"},
        LocatedCase{Location{"prompt", 3}, Severity::note, "n", "prompt:3: note: n"},
        // A place that is no line of a file: only its name.
        LocatedCase{Location{"start-up"}, Severity::error, "e", "start-up: error: e"}));

// What a stream was given, from its start.
std::string written(std::FILE* stream) {
    // The stream was last written to, so it needs a repositioning call before C allows a read; the
    // rewind also brings back what was written from the first byte.
    std::rewind(stream);
    std::string text;
    char chunk[256];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        // Only the bytes just read are appended, since a chunk is not NUL-terminated and the last
        // one is usually short.
        text.append(chunk, read);
    }
    return text;
}

// Two streams, each a file of its own, closed at the end.
struct Streams {
    // Opened for update, so that a test can read back what was written, and in binary, so that
    // "\n" stays one byte on every platform.
    Streams()
        : out(std::fopen(outFile.path().c_str(), "w+b")),
          messages(std::fopen(messageFile.path().c_str(), "w+b")) {}
    // Runs before the members are destroyed, so both streams are closed while their TemporaryFile
    // objects still exist. A stream that failed to open is null, which fclose does not accept.
    ~Streams() {
        for (std::FILE* stream : {out, messages}) {
            if (stream != nullptr) {
                std::fclose(stream);
            }
        }
    }
    // A copy would close the same two streams a second time.
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // Declared before the streams, because members are initialised in this order and fopen needs
    // the paths.
    const TemporaryFile outFile;
    const TemporaryFile messageFile;
    std::FILE* out;
    std::FILE* messages;
};

// The kinds alternate between the two streams under TraceStyle::full, so a line sent to the wrong
// one shows up in both expected texts.
void writeOneOfEach(Trace& trace) {
    trace.writeText(TraceKind::host, "button");
    trace.writeText(TraceKind::error, "a.script:1: error: bad");
    trace.writeText(TraceKind::command, "AS");
    trace.writeText(TraceKind::failure, "a.script:2: expect");
    trace.writeText(TraceKind::note, "a note");
    // The full style prints the sentence, "panel-host: summary", while JSON prints the field
    // instead, as "text":"summary".
    trace.writeMessage(TraceKind::info, Tone::plain, "panel-host: summary",
                       {TraceField::text("text", "summary")});
}

TEST(TraceStreams, TellTheTraceApartFromTheMessages) {
    Streams streams;
    ASSERT_NE(streams.out, nullptr);
    ASSERT_NE(streams.messages, nullptr);
    // Declared after the streams, so it is destroyed before they are closed.
    Trace trace(streams.out, streams.messages, TraceStyle::full);
    writeOneOfEach(trace);
    EXPECT_EQ(written(streams.out), "[host]   button\n[panel]  AS\n-- a note\n");
    EXPECT_EQ(written(streams.messages),
              "a.script:1: error: bad\nFAIL a.script:2: expect\npanel-host: summary\n");
}

TEST(TraceStreams, UnderJsonAreOneStream) {
    Streams streams;
    ASSERT_NE(streams.out, nullptr);
    ASSERT_NE(streams.messages, nullptr);
    Trace trace(streams.out, streams.messages, TraceStyle::json);
    writeOneOfEach(trace);
    // All six lines in the order of the calls, errors and failures included.
    EXPECT_EQ(written(streams.out),
              "{\"type\":\"host\",\"text\":\"button\"}\n"
              "{\"type\":\"error\",\"text\":\"a.script:1: error: bad\"}\n"
              "{\"type\":\"command\",\"text\":\"AS\"}\n"
              "{\"type\":\"failure\",\"text\":\"a.script:2: expect\"}\n"
              "{\"type\":\"note\",\"text\":\"a note\"}\n"
              "{\"type\":\"info\",\"text\":\"summary\"}\n");
    EXPECT_EQ(written(streams.messages), "");
}

}  // namespace
}  // namespace vorn::panelhost
