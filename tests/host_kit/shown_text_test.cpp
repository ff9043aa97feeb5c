// Panel texts as a person sees them in traces and messages: what a terminal
// shows as itself passes, every other byte is \xNN.
#include <gtest/gtest.h>

#include <string>

#include "kit/shown_text.h"
#include "test_cases.h"

namespace vorn::kit {
namespace {

using test::operator<<;

// Compares whole results of shown() with expected texts, one table row for each kind of byte
// sequence. Well-formed UTF-8 of visible characters comes back unchanged; malformed sequences,
// control characters and invisible or direction-changing ones come back byte by byte as lower-case
// \xNN.
struct ShownCase {
    const char* name;
    std::string text;
    std::string shown;
};

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, ShowsWhatATerminalShowsAsItself) {
    EXPECT_EQ(shown(GetParam().text), GetParam().shown);
}

// Some literals are split because a hex escape takes in every hex digit after it: "\x9b31m" in one
// piece would read 9b31 as one value, and a following b would be swallowed too. The control row
// takes 9 bytes and then appends the NUL, which a plain literal would end at. The overlong pair c0
// af would decode to 2f, a slash, and ed a0 80 to U+D800. c2 9b is U+009B, still a control, while
// c2 a0 is U+00A0, just past that range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownText,
    ::testing::Values(ShownCase{"ascii", "CAM 9 'x'", "CAM 9 'x'"},
                      ShownCase{"control bytes and DEL", std::string("a\x1b[31m\n\t\x7f", 9) + '\0',
                                "a\\x1b[31m\\x0a\\x09\\x7f\\x00"},
                      ShownCase{"UTF-8 of two, three and four bytes",
                                "CAM 9 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5",
                                "CAM 9 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5"},
                      ShownCase{"a lone high byte (8-bit CSI)",
                                "\x9b"
                                "31m",
                                "\\x9b31m"},
                      ShownCase{"Latin-1, not UTF-8", "caf\xe9", "caf\\xe9"},
                      ShownCase{"a sequence cut short", "\xe2\x82", "\\xe2\\x82"},
                      ShownCase{"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
                      ShownCase{"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      ShownCase{"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      ShownCase{"a C1 control in UTF-8", "\xc2\x9b", "\\xc2\\x9b"},
                      ShownCase{"a byte-order mark", "\xef\xbb\xbfinstance",
                                "\\xef\\xbb\\xbfinstance"},
                      ShownCase{"a right-to-left override",
                                "a\xe2\x80\xae"
                                "b",
                                "a\\xe2\\x80\\xaeb"},
                      ShownCase{"a zero-width space",
                                "a\xe2\x80\x8b"
                                "b",
                                "a\\xe2\\x80\\x8bb"},
                      ShownCase{"the first printable past ASCII", "\xc2\xa0", "\xc2\xa0"}));

}  // namespace
}  // namespace vorn::kit
