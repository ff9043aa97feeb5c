// The TEXT arguments of script lines: comments, blanks and quoted texts, and
// the written form the recorder uses, which must read back exactly.
#include <gtest/gtest.h>

#include <string>

#include "test_cases.h"
#include "text/line_words.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

struct TextCase {
    std::string rest;
    std::string text;
    bool present;
    bool cut;
    const char* error;
    static constexpr auto kNamedBy = &TextCase::rest;
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, ReadAsTheRulesSay) {
    const LineText read = readText(GetParam().rest);
    EXPECT_EQ(read.text, GetParam().text);
    EXPECT_EQ(read.present, GetParam().present);
    EXPECT_EQ(read.cutAtComment, GetParam().cut);
    EXPECT_EQ(read.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Texts,
    ::testing::Values(
        TextCase{"", "", false, false, ""}, TextCase{"   \t", "", false, false, ""},
        // Blanks at either end are no part of the text; inside they are.
        TextCase{"RC 13 7 40 ',' 0   \t", "RC 13 7 40 ',' 0", true, false, ""},
        TextCase{"a  b", "a  b", true, false, ""},
        // A '#' that begins a word starts a comment, as in every other line.
        TextCase{"RN 12 0 5 # the pair", "RN 12 0 5", true, true, ""},
        TextCase{"TP 'text=#1' '1' 'x'", "TP 'text=#1' '1' 'x'", true, false, ""},
        TextCase{"# all comment", "", false, false, ""},
        // Quoted: exactly what stands inside, with its escapes.
        TextCase{"\"TP 'text=a #b' '1' 'x'\"", "TP 'text=a #b' '1' 'x'", true, false, ""},
        TextCase{"\"  blanks  \" # after", "  blanks  ", true, false, ""},
        TextCase{"\"\"", "", true, false, ""},
        TextCase{R"("say \"hi\" \\ \x01\x7F\xff")", "say \"hi\" \\ \x01\x7f\xff", true, false, ""},
        TextCase{R"("C:\bay \x4")", "C:\\bay \\x4", true, false, ""},
        TextCase{"\"open", "", false, false, "a double quote is not closed"},
        TextCase{"\"a\" b", "", false, false, "a quoted text runs on after its closing quote"},
        TextCase{R"("\x00")", "", false, false, "a text cannot hold a NUL byte"}));

TEST(WrittenTexts, ReadBackExactly) {
    const std::string texts[] = {"RC 13 7 40 ',' 0",
                                 "TP 'text=a #b' '1' 'x'",
                                 "#first",
                                 " leading",
                                 "trailing\t",
                                 "",
                                 "\"quoted\"",
                                 "back\\slash \\x41",
                                 "line\nend\r\x01\x7f",
                                 "\xe9\xff bytes",
                                 "a \"#\" b"};
    for (const std::string& text : texts) {
        const std::string written = writtenText(text);
        EXPECT_EQ(written.find_first_of("\n\r"), std::string::npos) << written;
        const LineText read = readText(written);
        EXPECT_EQ(read.error, "") << written;
        EXPECT_TRUE(read.present) << written;
        EXPECT_EQ(read.text, text) << written;
    }
    // A text that reads back as it is stays as it is.
    EXPECT_EQ(writtenText("RC 13 7 40 ',' 0"), "RC 13 7 40 ',' 0");
}

}  // namespace
}  // namespace vorn::panelhost
