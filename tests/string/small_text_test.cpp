// The inline paths of vorn_string: texts copied into the object itself,
// assignment and split into the room a text already has, and the quick
// answers of its comparisons. Each is checked on both sides of its limits.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "vorn_string.h"

namespace {

std::string str(const vorn_string& text) {
    return static_cast<const char*>(text);
}

TEST(SmallText, ConstructionAndAssignmentAtEveryLength) {
    // Lengths on both sides of the 23 bytes kept inside the object, into
    // targets that are empty, inside the object, or on the heap.
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string chars(n, static_cast<char>('a' + n % 26));
        const vorn_string built(chars.c_str());
        EXPECT_EQ(built.length(), n);
        EXPECT_EQ(str(built), chars);
        const vorn_string copied(built);
        EXPECT_EQ(str(copied), chars);
        for (const std::size_t held : {0u, 5u, 23u, 30u, 60u}) {
            vorn_string target(std::string(held, 'z').c_str());
            target = chars.c_str();
            EXPECT_EQ(str(target), chars) << n << " into " << held;
            vorn_string other(std::string(held, 'y').c_str());
            other = built;
            EXPECT_EQ(str(other), chars) << n << " into " << held;
            EXPECT_EQ(other.length(), n);
        }
    }
}

TEST(SmallText, SplitIntoTargetsOfEveryRoom) {
    // Both parts short or long, into targets whose room is large enough
    // (written in place) or not (built aside), and into one target twice.
    for (const std::size_t leftLength : {0u, 3u, 23u, 24u, 40u}) {
        for (const std::size_t rightLength : {0u, 3u, 23u, 24u, 40u}) {
            const std::string leftChars(leftLength, 'l');
            const std::string rightChars(rightLength, 'r');
            const vorn_string text((leftChars + "," + rightChars + ",tail").c_str());
            for (const std::size_t held : {0u, 10u, 50u}) {
                vorn_string left(std::string(held, 'x').c_str());
                vorn_string right(std::string(held, 'y').c_str());
                EXPECT_EQ(text.split(',', left, right), static_cast<int>(leftLength));
                EXPECT_EQ(str(left), leftChars);
                EXPECT_EQ(str(right), rightChars + ",tail");
                vorn_string both(std::string(held, 'b').c_str());
                text.split(',', both, both);
                EXPECT_EQ(str(both), rightChars + ",tail");
            }
        }
    }
    vorn_string left("old");
    vorn_string right("old");
    EXPECT_EQ(vorn_string("no separator").split(',', left, right), -1);
    EXPECT_EQ(str(left), "no separator");
    EXPECT_EQ(str(right), "");
}

struct TextCompareCase {
    const char* text;
    const char* other;
    bool equal;
};

void PrintTo(const TextCompareCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" == \"" << c.other << '"';
}

class TextCompare : public ::testing::TestWithParam<TextCompareCase> {};

TEST_P(TextCompare, EqualOnlyCharacterForCharacter) {
    EXPECT_EQ(vorn_string(GetParam().text) == GetParam().other, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    FirstCharacters, TextCompare,
    ::testing::Values(TextCompareCase{"", "", true}, TextCompareCase{"", "a", false},
                      TextCompareCase{"a", "", false}, TextCompareCase{"a", "a", true},
                      TextCompareCase{"ab", "a", false}, TextCompareCase{"a", "ab", false},
                      TextCompareCase{"ab", "ac", false},
                      TextCompareCase{"WFM_Mon", "WFM_Mon", true},
                      TextCompareCase{"WFM_Mon", "Sources", false}));

TEST(SmallText, EqualsEveryNumberOnlyInItsPlainForm) {
    for (const int n : {0, 1, 9, 10, 11, 99, 100, 12345, 2147483647, -1, -9, -10, -100, INT_MIN}) {
        const std::string plain = std::to_string(n);
        EXPECT_TRUE(vorn_string(plain.c_str()) == n) << plain;
        EXPECT_FALSE(vorn_string(plain.c_str()) == (n == INT_MIN ? n + 1 : n - 1)) << plain;
        EXPECT_FALSE(vorn_string(("0" + plain).c_str()) == n) << plain;
        EXPECT_FALSE(vorn_string((plain + "0").c_str()) == n) << plain;
        EXPECT_FALSE(vorn_string(plain.substr(1).c_str()) == n) << plain;
    }
    EXPECT_FALSE(vorn_string("-") == 0);
    EXPECT_FALSE(vorn_string("1") == -1);
    EXPECT_FALSE(vorn_string("-12") == 12);
    EXPECT_FALSE(vorn_string("12") == -12);
}

}  // namespace
