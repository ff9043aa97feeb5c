// Texts of any bytes written as script words and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_words.h"

namespace vorn::panelhost {
namespace {

// These tests write texts with scriptWord(), read the line back with readScriptWords() and expect
// the same bytes. A second table holds lines that the reader must refuse with a fitting reason,
// and the last test covers the quoted flag and comments.
class AnyText : public ::testing::TestWithParam<std::string> {};

TEST_P(AnyText, ComesBackAsItWas) {
    const std::string text = GetParam();
    const std::string line = "verb " + scriptWord(text) + " " + scriptWord("after");
    std::vector<ScriptWord> words;
    std::string error;
    // The assertion ends the test on a refused line, and the next one on a wrong count, so
    // words[1] and words[2] exist when they are read.
    ASSERT_TRUE(readScriptWords(line, words, error)) << line << ": " << error;
    ASSERT_EQ(words.size(), 3u) << line;
    EXPECT_EQ(words[1].text, text) << line;
    EXPECT_EQ(words[2].text, "after");
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, AnyText,
                         ::testing::Values("plain", "index=5", "", " ", "two words", "\"",
                                           "back\\slash", "#not a comment", "tab\there",
                                           "line\nend\r", std::string("nul\0byte", 8), "\xe9\xff",
                                           "it's", "\\x41 \\\" \\\\"));

struct BadLine {
    const char* line;
    const char* error;
};

class BadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreRefusedWithWhy) {
    std::vector<ScriptWord> words;
    std::string error;
    EXPECT_FALSE(readScriptWords(GetParam().line, words, error));
    // Just a part of the message is compared, so its wording may change around that part.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// An unknown escape such as \q and a \x with a single hex digit are both refused here, with a
// message that mentions the backslash.
INSTANTIATE_TEST_SUITE_P(Table, BadLines,
                         ::testing::Values(BadLine{"\"open", "not closed"},
                                           BadLine{"\"a\"b", "runs into the next"},
                                           BadLine{"a\"b", "inside a word"},
                                           BadLine{"\"\\q\"", "backslash"},
                                           BadLine{"\"\\x4\"", "backslash"}));

TEST(ScriptWords, TellAQuotedWordFromAPlainOneAndEndAtAComment) {
    std::vector<ScriptWord> words;
    std::string error;
    ASSERT_TRUE(readScriptWords("null \"null\" # a comment", words, error)) << error;
    ASSERT_EQ(words.size(), 2u);
    // The quoted flag is what separates the bare word null from the text "null", since both have
    // the same characters.
    EXPECT_FALSE(words[0].quoted);
    EXPECT_TRUE(words[1].quoted);
    EXPECT_EQ(words[1].text, "null");
}

}  // namespace
}  // namespace vorn::panelhost
