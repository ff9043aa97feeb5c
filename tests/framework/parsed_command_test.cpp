// Splitting dotted command texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/parsed_command.h"

namespace {

struct ParseCase {
    const char* text;  // null for a null text
    const char* command;
    std::vector<std::string> parts;
    const char* value;
    bool hasValue;
};

// GoogleTest finds this by name lookup when it prints a failing case. Streaming a null char
// pointer is undefined, hence the substitute text.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << (c.text ? c.text : "(null)");
}

std::vector<std::string> partsOf(const ParsedCommand& parsed) {
    return std::vector<std::string>(parsed.parts, parsed.parts + parsed.partCount);
}

// Every text pointer of a ParsedCommand is set, and those past partCount are
// the shared empty text.
void expectWellFormed(const ParsedCommand& parsed) {
    ASSERT_NE(parsed.command, nullptr);
    ASSERT_NE(parsed.value, nullptr);
    ASSERT_GE(parsed.partCount, 0);
    ASSERT_LE(parsed.partCount, ParsedCommand::MAX_PARTS);
    for (int i = 0; i < ParsedCommand::MAX_PARTS; ++i) {
        ASSERT_NE(parsed.parts[i], nullptr);
        if (i >= parsed.partCount) {
            EXPECT_STREQ(parsed.parts[i], "");
        }
    }
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, SplitsHeadPartsAndValue) {
    const ParseCase& c = GetParam();
    const ParsedCommand parsed(c.text);
    expectWellFormed(parsed);
    EXPECT_STREQ(parsed.command, c.command);
    EXPECT_EQ(partsOf(parsed), c.parts);
    EXPECT_STREQ(parsed.value, c.value);
    EXPECT_EQ(parsed.hasValue, c.hasValue);
    // The buffer is null exactly for null and empty texts. A text such as "=v", whose command is
    // empty, still gets one.
    EXPECT_EQ(parsed.buffer == nullptr, c.text == nullptr || c.text[0] == '\0');
}

// The first equals sign ends the splitting, so "a=b=c" gives the value "b=c", and the dot in
// "a.b=c.d" stays in the value. Empty pieces count: "a." has one empty part and "a..b" has two
// parts. "a=" and "abc" both have an empty value, and only hasValue tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{nullptr, "", {}, "", false}, ParseCase{"", "", {}, "", false},
        ParseCase{"abc", "abc", {}, "", false}, ParseCase{"index=3", "index", {}, "3", true},
        ParseCase{"a.b.c=v", "a", {"b", "c"}, "v", true}, ParseCase{"a=b=c", "a", {}, "b=c", true},
        ParseCase{"a.b=c.d", "a", {"b"}, "c.d", true}, ParseCase{"=v", "", {}, "v", true},
        ParseCase{".x", "", {"x"}, "", false}, ParseCase{"a.", "a", {""}, "", false},
        ParseCase{"a..b", "a", {"", "b"}, "", false}, ParseCase{"a=", "a", {}, "", true}));

// A count of 3 gives "head.1.2.3", so the part numbered n is expected at parts[n - 1].
std::string dottedParts(int count) {
    std::string text = "head";
    for (int i = 1; i <= count; ++i) {
        text += "." + std::to_string(i);
    }
    return text;
}

TEST(Parse, ThirtyOnePartsStillReadTheValue) {
    const ParsedCommand parsed((dottedParts(31) + "=v").c_str());
    expectWellFormed(parsed);
    EXPECT_EQ(parsed.partCount, 31);
    EXPECT_STREQ(parsed.parts[30], "31");
    EXPECT_STREQ(parsed.value, "v");
    EXPECT_TRUE(parsed.hasValue);
}

// Reaching the limit stops the scan, so the equals sign after the 32nd part is never seen: the
// last part reads "32=v" and hasValue stays false. One part fewer, as in the test above, and the
// same ending is split off as a value.
TEST(Parse, AtThirtyTwoPartsTheRestStaysInTheLast) {
    const ParsedCommand parsed((dottedParts(32) + "=v").c_str());
    expectWellFormed(parsed);
    EXPECT_EQ(parsed.partCount, 32);
    EXPECT_STREQ(parsed.parts[31], "32=v");
    EXPECT_STREQ(parsed.value, "");
    EXPECT_FALSE(parsed.hasValue);
}

TEST(Parse, PastThirtyTwoPartsNothingOverflows) {
    const ParsedCommand parsed((dottedParts(40) + "=v").c_str());
    expectWellFormed(parsed);
    EXPECT_EQ(parsed.partCount, 32);
    // The dots after the 32nd part stay as plain characters, so parts 32 to 40 and the "=v" all
    // end up in this one entry.
    EXPECT_STREQ(parsed.parts[31], "32.33.34.35.36.37.38.39.40=v");
    EXPECT_FALSE(parsed.hasValue);
}

TEST(Parse, KeepsItsOwnCopyOfTheText) {
    std::string text = "index=5";
    const ParsedCommand parsed(text.c_str());
    // The new text has the same seven characters' length, so the string can overwrite its storage
    // in place, and a parser still pointing into it would read x's.
    text.assign("xxxxxxx");
    EXPECT_STREQ(parsed.command, "index");
    EXPECT_STREQ(parsed.value, "5");
}

}  // namespace
