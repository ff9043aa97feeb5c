// The JSON strings of the --json trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/trace.h"
#include "process/temporary_file.h"
#include "test_cases.h"
#include "text/json.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

// Checks how texts and trace fields are written as JSON. The table compares jsonString() with the
// exact literal expected for each text, quotes included; the trace test writes one event to a
// temporary file through Trace and reads the line back to compare it whole.
struct JsonCase {
    std::string text;
    std::string json;
    static constexpr auto kNamedBy = &JsonCase::json;
};

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, KeepEveryByteAndStayPlainAscii) {
    EXPECT_EQ(jsonString(GetParam().text), GetParam().json);
}

// Bytes from 0x80 up are not decoded as UTF-8: "\xc3\xa9" gives two escapes, not one. The
// control-byte and NUL texts give their length, without which the second would end at its NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonStrings,
    ::testing::Values(JsonCase{"", "\"\""},
                      JsonCase{"TP 'text=SRC 7' '1'", "\"TP 'text=SRC 7' '1'\""},
                      JsonCase{"a\"b\\c", "\"a\\\"b\\\\c\""}, JsonCase{"\n\r\t", "\"\\n\\r\\t\""},
                      JsonCase{std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
                      JsonCase{std::string("a\0b", 3), "\"a\\u0000b\""},
                      // 8-bit texts: each byte is the character of its number.
                      JsonCase{"caf\xe9 \xff", "\"caf\\u00e9 \\u00ff\""},
                      JsonCase{"\xc3\xa9", "\"\\u00c3\\u00a9\""}));

// Each form of a trace field, as a line of the --json trace writes it.
TEST(JsonTrace, WritesEachFieldInItsForm) {
    const TemporaryFile file;
    // Opened for both writing and reading, since the line is read back through the same stream;
    // binary mode keeps "\n" as one byte.
    std::FILE* out = std::fopen(file.path().c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    Trace trace(out, out, TraceStyle::json);
    trace.write(TraceKind::answer, "ignored",
                {TraceField::text("text", "a\"b"), TraceField::textOrNull("null", nullptr),
                 TraceField::textOrNull("given", ""), TraceField::number("low", INT64_MIN),
                 TraceField::number("high", INT64_MAX), TraceField::boolean("yes", true),
                 TraceField::boolean("no", false), TraceField::texts("none", {}),
                 TraceField::texts("two", {"x", "\xe9"})});
    // C requires a repositioning between writing to a stream and reading from it; this also goes
    // back to the start of the line.
    std::rewind(out);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    EXPECT_EQ(std::string(line),
              "{\"type\":\"answer\",\"text\":\"a\\\"b\",\"null\":null,\"given\":\"\","
              "\"low\":-9223372036854775808,\"high\":9223372036854775807,\"yes\":true,"
              "\"no\":false,\"none\":[],\"two\":[\"x\",\"\\u00e9\"]}\n");
}

}  // namespace
}  // namespace vorn::panelhost
