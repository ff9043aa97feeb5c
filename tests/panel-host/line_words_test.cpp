// Splitting the lines of facility files and scripts into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cases.h"
#include "text/line_words.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

using test::Texts;

// Three groups of tests run splitLine() on lines with known words. The first compares words and
// error text for a table of good and bad lines, including lines of 40 and 1000 words. The second
// writes a text with writtenWord(), puts it between two plain words and expects the split to
// return it unchanged. The last checks the quoted flag and the escapes inside quotes.
struct LineCase {
    std::string line;
    Texts words;
    const char* error;  // empty when the line reads
    static constexpr auto kNamedBy = &LineCase::line;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, SplitIntoWords) {
    const LineWords split = splitLine(GetParam().line);
    EXPECT_EQ(split.texts(), GetParam().words);
    // A refused line has to give an error and no words at all, so "a \"b" must not leave its good
    // first word behind.
    EXPECT_EQ(split.error, GetParam().error);
}

// Each word is followed by a space, the last one too: a count of 2 gives "w0 w1 ". The trailing
// space must not produce an empty third word.
std::string manyWords(int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        line += "w" + std::to_string(i) + " ";
    }
    return line;
}

Texts manyWordsSplit(int count) {
    Texts words;
    for (int i = 0; i < count; ++i) {
        words.push_back("w" + std::to_string(i));
    }
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    ::testing::Values(
        LineCase{"", {}, ""}, LineCase{"  \t \r", {}, ""},
        LineCase{"a b\tc\r", {"a", "b", "c"}, ""}, LineCase{"  a   b  ", {"a", "b"}, ""},
        LineCase{"\"x y\" z", {"x y", "z"}, ""}, LineCase{"a \"\" b", {"a", "", "b"}, ""},
        LineCase{"a \"#not a comment\" # a comment", {"a", "#not a comment"}, ""},
        LineCase{"# all comment", {}, ""}, LineCase{"a#b", {"a#b"}, ""},
        LineCase{"a \"tab\tinside\"", {"a", "tab\tinside"}, ""},
        LineCase{"a text=\"b\"", {}, "a double quote inside a word; quote the whole word"},
        LineCase{"\"a\"b", {}, "a quoted text runs into the next word; put a space after it"},
        LineCase{"a \"b", {}, "a double quote is not closed"},
        LineCase{std::string("a\0b", 3), {}, "the line holds a NUL byte"},
        // No limit on the words of a line.
        LineCase{manyWords(40), manyWordsSplit(40), ""},
        LineCase{manyWords(1000), manyWordsSplit(1000), ""}));

// Any text written as a word comes back as it was, on one line.
class WrittenWords : public ::testing::TestWithParam<std::string> {};

TEST_P(WrittenWords, ComeBackAsTheyWere) {
    // The plain words on both sides show a wrongly closed quote, since that would change the word
    // count or swallow "after".
    const std::string line = "verb " + writtenWord(GetParam()) + " after";
    const LineWords split = splitLine(line);
    ASSERT_EQ(split.error, "") << line;
    ASSERT_EQ(split.words.size(), 3u) << line;
    EXPECT_EQ(split.words[1].text, GetParam()) << line;
    EXPECT_EQ(split.words[2].text, "after");
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenWords,
                         ::testing::Values("plain", "index=5", "", " ", "two words", "\"",
                                           "back\\slash", "#not a comment", "tab\there",
                                           "line\nend\r", std::string("nul\0byte", 8), "\xe9\xff",
                                           "it's", "\\x41 \\\" \\\\"));

TEST(QuotedWords, AreToldFromPlainOnesAndReadTheirEscapes) {
    const LineWords split = splitLine("null \"null\" \"a\\\"b\\\\c\\x41\\q\" # a comment");
    ASSERT_EQ(split.error, "");
    // Inside quotes \x41 becomes A, while \q, which is no known escape, stays as a backslash and a
    // q.
    EXPECT_EQ(split.texts(), (Texts{"null", "null", "a\"b\\cA\\q"}));
    ASSERT_EQ(split.words.size(), 3u);
    EXPECT_FALSE(split.words[0].quoted);
    EXPECT_TRUE(split.words[1].quoted);
    EXPECT_TRUE(split.words[2].quoted);
}

}  // namespace
}  // namespace vorn::panelhost
