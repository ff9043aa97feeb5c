// The host's reading of command texts by the host command set, and which
// replies come back.
#include <gtest/gtest.h>

#include <string>

#include "kit/command_reader.h"
#include "kit/reply_ledger.h"
#include "test_cases.h"

namespace vorn::kit {
namespace {

using test::operator<<;

// One row of the table: a command text and what reading it must give. Rows that are read fill
// error and unknown with "" and false, which the test does not compare.
struct ReadCase {
    const char* text;
    bool read;
    // Must not be null in a row that is not read, since it goes to std::string::find. An empty
    // part there would match whatever the error says.
    const char* error;  // a part of the error when it is not read
    // True where the text names no command of the set, as with "ZZ 1", "sd 'x'" or an empty text;
    // false where the command is known and its arguments are wrong.
    bool unknown;
    static constexpr auto kNamedBy = &ReadCase::text;
};

class CommandTexts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CommandTexts, AreReadStrictly) {
    ReadError error;
    const auto command = readCommand(GetParam().text, error);
    // An expectation rather than an assertion, so a row that is wrongly read still has its error
    // checked below.
    EXPECT_EQ(command.has_value(), GetParam().read) << error.what;
    if (!GetParam().read) {
        EXPECT_NE(error.what.find(GetParam().error), std::string::npos) << error.what;
        EXPECT_EQ(error.unknown, GetParam().unknown);
    }
}

// Numbers are held to the signed 32-bit range: -2147483648 is read and 2147483648 is not. 007 and
// +1 are in range but refused for their spelling. In 'it's' the second quote is followed by s, not
// by a space or the end, so argument 1 ends after it; the backtick in 'text=it`s' passes.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTexts,
    ::testing::Values(
        ReadCase{"SD 'CAR SDI Router'", true, "", false}, ReadCase{"SD ''", true, "", false},
        ReadCase{"XI '1' 'alm_'", true, "", false},
        ReadCase{"PS '1' 'Korvel.vorn_ui'", true, "", false},
        ReadCase{"PS '1' 'Korvel.vorn_ui' 'x'", true, "", false},
        ReadCase{"RC 13 7 40 ',' 0", true, "", false}, ReadCase{"RN 12 1 361", true, "", false},
        ReadCase{"RU -1", true, "", false}, ReadCase{"RR 13 40 40 'ADD'", true, "", false},
        ReadCase{"TP 'text=it`s' '1' 'video_source'", true, "", false},
        ReadCase{"ET 1", true, "", false}, ReadCase{"ET 1 250", true, "", false},
        ReadCase{"AS", true, "", false}, ReadCase{"RU -2147483648", true, "", false},
        ReadCase{"ZZ 1", false, "no command ZZ", true}, ReadCase{"", false, "two capital", true},
        ReadCase{"sd 'x'", false, "two capital", true},
        ReadCase{"SDX 'x'", false, "two capital", true},
        ReadCase{"SD", false, "takes 1 arguments, not 0", false},
        ReadCase{"SD 'a' 'b'", false, "takes 1 arguments, not 2", false},
        ReadCase{"PS '1'", false, "takes 2 or 3 arguments", false},
        ReadCase{"SD  'x'", false, "one space", false},
        ReadCase{"SD 'x' ", false, "one space", false},
        ReadCase{"SD 'x", false, "not closed", false},
        ReadCase{"TP 'it's' '1' 'x'", false,
                 "a quote inside quoted argument 1 ends it after 'it' (a quoted text cannot hold "
                 "a quote",
                 false},
        ReadCase{"TP 'text=a' b' '1' 'x'", false,
                 "a quote inside quoted argument 1 ends it after 'text=a'", false},
        ReadCase{"TP 'text=x' '1' 'its''", false,
                 "a quote inside quoted argument 3 ends it after 'its'", false},
        ReadCase{"TP 'text=x' '1'  'x'", false, "one space", false},
        ReadCase{"RU 007", false, "neither", false}, ReadCase{"RU +1", false, "neither", false},
        ReadCase{"RU 2147483648", false, "neither", false},
        ReadCase{"RU '13'", false, "must be a number", false},
        ReadCase{"SD 13", false, "must be a quoted text", false}));

TEST(HandBackRules, FollowTheCommandThatGotTheReply) {
    EXPECT_EQ(handBackOf("SD 'x'"), HandBack::whenNotNull);
    EXPECT_EQ(handBackOf("XI '1' 'alm_'"), HandBack::whenNotNull);
    EXPECT_EQ(handBackOf("TG '1' 'c' 'value'"), HandBack::whenNotNull);
    EXPECT_EQ(handBackOf("RN 12 0 5"), HandBack::always);
    // SDX begins with the letters of SD, yet must not get its rule, so matching on the first two
    // characters alone would fail here.
    for (const char* command :
         {"PS '1' 'x'", "RC 1 2 3 ',' 0", "TP 'a=b' '1' 'c'", "ET 1", "AS", "SDX", "ZZ"}) {
        // The command is printed because all rounds of the loop fail at this same line.
        EXPECT_EQ(handBackOf(command), HandBack::never) << command;
    }
}

}  // namespace
}  // namespace vorn::kit
