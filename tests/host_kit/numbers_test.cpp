// The one reading of numbers: whole numbers in a range, and their error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/numbers.h"

namespace vorn::kit {
namespace {

// Checks a parser that gives either a whole number or an empty optional, the message for a refused
// text, and the reading of one hex digit. Nothing carries over from one test to the next.
TEST(WholeNumbers, AreDigitsWithinTheirType) {
    EXPECT_EQ(wholeNumber<std::int32_t>("0"), 0);
    EXPECT_EQ(wholeNumber<std::int32_t>("-2147483648"), INT32_MIN);
    EXPECT_EQ(wholeNumber<std::int32_t>("2147483647"), INT32_MAX);
    EXPECT_EQ(wholeNumber<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    // 2147483648 is one past INT32_MAX. The others are empty or hold a character that is no part
    // of a number, so a parser that kept the 1 of "1x" or skipped spaces fails here.
    for (const char* text : {"", "+1", "2147483648", "1x", " 1", "1 ", "0x10", "1e3", "1.0"}) {
        EXPECT_FALSE(wholeNumber<std::int32_t>(text).has_value()) << text;
    }
    // Must be refused, not wrapped round to UINT64_MAX as strtoull would do.
    EXPECT_FALSE(wholeNumber<std::uint64_t>("-1").has_value());
    EXPECT_FALSE(wholeNumber<std::uint64_t>("18446744073709551616").has_value());
}

TEST(WholeNumbers, AreWithinTheirRangeAtBothEnds) {
    EXPECT_EQ(wholeNumber<std::int32_t>("0", 0, 86400), 0);
    EXPECT_EQ(wholeNumber<std::int32_t>("86400", 0, 86400), 86400);
    EXPECT_FALSE(wholeNumber<std::int32_t>("-1", 0, 86400).has_value());
    EXPECT_FALSE(wholeNumber<std::int32_t>("86401", 0, 86400).has_value());
}

TEST(WholeNumbers, AreRefusedInOneWording) {
    EXPECT_EQ(notAWholeNumber<std::uint64_t>("--events", "1e3", 0, 1000000000),
              "--events \"1e3\" is not a whole number from 0 to 1000000000");
    EXPECT_EQ(notAWholeNumber("", "abc", INT32_MIN, INT32_MAX),
              "\"abc\" is not a whole number from -2147483648 to 2147483647");
    // The text is shown as messages show panel texts: escaped and cut short.
    EXPECT_EQ(notAWholeNumber("ms", "\x01", 0, 9),
              "ms \"\\x01\" is not a whole number from 0 to 9");
    EXPECT_NE(notAWholeNumber("n", std::string(1000, '9'), 0, 9).find("(1000 bytes)"),
              std::string::npos);
}

TEST(HexDigits, AreOfEitherCase) {
    EXPECT_EQ(hexDigit('0'), 0);
    EXPECT_EQ(hexDigit('9'), 9);
    EXPECT_EQ(hexDigit('a'), 10);
    EXPECT_EQ(hexDigit('F'), 15);
    // The neighbours of the accepted ranges: '/' and ':' enclose the digits, '@' and '`' precede
    // the letters, 'G' and 'g' follow F and f.
    for (const char c : {'g', 'G', ' ', '/', ':', '@', '`'}) {
        EXPECT_FALSE(hexDigit(c).has_value()) << c;
    }
}

}  // namespace
}  // namespace vorn::kit
