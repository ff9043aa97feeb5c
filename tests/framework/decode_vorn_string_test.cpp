// Splitting host replies into tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cases.h"
#include "vorn/decode_vorn_string.h"

namespace {

using vorn::test::operator<<;

// One reply text and the tokens it must give. An empty `tokens` means that the decoder reports a
// count of 0.
struct DecodeCase {
    const char* name;
    std::string text;
    // Asks for a null pointer in place of `text`, because a std::string cannot hold one.
    bool null;
    std::vector<std::string> tokens;
};

// Builds numbered words parted by single spaces: words(3) is "w1 w2 w3".
std::string words(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += (i > 1 ? " w" : "w") + std::to_string(i);
    }
    return text;
}

// The tokens that words(count) should give. Rows with more than 32 words still expect
// wordList(32), since the words past the limit are dropped.
std::vector<std::string> wordList(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) {
        list.push_back("w" + std::to_string(i));
    }
    return list;
}

// The invariants every decoded reply keeps, whatever its text.
void expectInvariants(const decodeVORNString& d, std::size_t length) {
    // These two are assertions that stop the function, because the checks below use tokenCount to
    // tell filled slots from spare ones.
    ASSERT_GE(d.tokenCount, 0);
    ASSERT_LE(d.tokenCount, decodeVORNString::MAX_TOKENS);
    // The buffer is null exactly when there are no tokens, so either one can be tested for an
    // empty result.
    EXPECT_EQ(d.tokenCount == 0, d.buffer == nullptr);
    if (d.tokenCount > 0) {
        // Token 0 starts where the buffer starts. That is why a leading space or quote leaves an
        // empty first token instead of being skipped.
        EXPECT_EQ(d.tokens[0], d.buffer);
    }
    // All slots are checked, not just the filled ones: spare slots point to an empty text, so
    // callers may read tokens[1] without looking at the count first.
    for (int i = 0; i < decodeVORNString::MAX_TOKENS; ++i) {
        ASSERT_NE(d.tokens[i], nullptr);
        if (i < d.tokenCount) {
            EXPECT_GE(d.tokens[i], d.buffer);
            // The end itself is allowed, since an empty token may sit on the terminating NUL.
            EXPECT_LE(d.tokens[i], d.buffer + length);
            EXPECT_EQ(std::string(d.tokens[i]).find('\''), std::string::npos);
        } else {
            EXPECT_STREQ(d.tokens[i], "");
        }
    }
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Checks the invariants first and then the exact tokens, so every row of the table tests both.
TEST_P(Decode, SplitsIntoTokens) {
    const DecodeCase& c = GetParam();
    const decodeVORNString d(c.null ? nullptr : c.text.c_str(), '\'');
    expectInvariants(d, c.text.size());
    EXPECT_EQ(d.quoteChar, '\'');
    EXPECT_EQ(std::vector<std::string>(d.tokens, d.tokens + d.tokenCount), c.tokens);
}

// Spaces and quotes both end a token, and a run of spaces counts as one break. For "'x y' z" the
// opening quote ends token 0 before it has any characters, which gives "", "x y" and "z". An
// unclosed group runs to the end of the text with its spaces kept.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        DecodeCase{"null", "", true, {}}, DecodeCase{"empty", "", false, {}},
        DecodeCase{"two numbers", "12 3", false, {"12", "3"}},
        DecodeCase{"one number", "12", false, {"12"}},
        DecodeCase{"two spaces between", "a  b", false, {"a", "b"}},
        DecodeCase{"leading space", " a", false, {"", "a"}},
        DecodeCase{"trailing space", "a ", false, {"a"}},
        DecodeCase{"only spaces", "   ", false, {""}},
        DecodeCase{"group between words", "a 'x y' z", false, {"a", "x y", "z"}},
        DecodeCase{"group first", "'x y' z", false, {"", "x y", "z"}},
        DecodeCase{"spaces round a group", " 'a b' ", false, {"", "a b"}},
        DecodeCase{"empty group between", "a '' b", false, {"a", "", "b"}},
        DecodeCase{"only an empty group", "''", false, {"", ""}},
        DecodeCase{"empty group first", "'' a", false, {"", "", "a"}},
        DecodeCase{"groups without spaces", "ab'cd ef'gh", false, {"ab", "cd ef", "gh"}},
        DecodeCase{"a group of one space", "a' 'b", false, {"a", " ", "b"}},
        DecodeCase{"unclosed group", "a 'b c", false, {"a", "b c"}},
        DecodeCase{"quoted number first", "'12' 3", false, {"", "12", "3"}},
        DecodeCase{"tab and line end are token characters", "a\tb\nc d", false, {"a\tb\nc", "d"}},
        DecodeCase{"40 words", words(40), false, wordList(32)},
        DecodeCase{"32 words", words(32), false, wordList(32)},
        DecodeCase{"33 words", words(33), false, wordList(32)},
        DecodeCase{"32 words and an empty group", words(32) + " ''", false, wordList(32)},
        DecodeCase{"31 words and an empty group", words(31) + " ''", false, [] {
                       // The empty group takes the last of the 32 slots here. After 32 words, as
                       // in the row above, the same group finds no slot left and is dropped.
                       std::vector<std::string> t = wordList(31);
                       t.push_back("");
                       return t;
                   }()}));

// The tokens must lie in the decoder's own copy, because a host reply may be handed back while
// they are still in use.
TEST(Decode, TokensOutliveTheReplyText) {
    std::string reply = "42 7";
    const decodeVORNString d(reply.c_str(), '\'');
    // The new text is as long as the old one, so it would show through in the tokens if they still
    // pointed into the reply.
    reply.assign("xxxx");
    EXPECT_STREQ(d.tokens[0], "42");
    EXPECT_STREQ(d.tokens[1], "7");
}

// With the double quote as the grouping character, a single quote is an ordinary character: "d'e"
// stays one token.
TEST(Decode, AnyQuoteCharacterGroups) {
    const decodeVORNString d("a \"b c\" d'e", '"');
    ASSERT_EQ(d.tokenCount, 3);
    EXPECT_STREQ(d.tokens[1], "b c");
    EXPECT_STREQ(d.tokens[2], "d'e");
}

}  // namespace
