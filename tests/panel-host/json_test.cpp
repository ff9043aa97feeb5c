// The JSON strings of the --json trace.
#include <gtest/gtest.h>

#include <string>

#include "test_cases.h"
#include "text/json.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

// kNamedBy picks json rather than text, because the escaped form is printable while text may hold
// control bytes or a NUL.
struct JsonCase {
    std::string text;
    std::string json;
    static constexpr auto kNamedBy = &JsonCase::json;
};

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, KeepEveryByteAndStayPlainAscii) {
    EXPECT_EQ(jsonString(GetParam().text), GetParam().json);
}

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

}  // namespace
}  // namespace vorn::panelhost
