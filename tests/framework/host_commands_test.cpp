// The host commands: the text each one sends, how each reads its reply and
// which replies it hands back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "debug_capture.h"
#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"

namespace vorn::test {
namespace {

// The text is copied up to its first NUL, so the returned string stays usable after the
// vorn_string is changed or destroyed.
std::string str(const vorn_string& text) {
    return static_cast<const char*>(text);
}

// One row of the table. `folder` goes to the panel's constructor, `send` makes the call under
// test, and `text` is the whole command that call must produce, quotes and spacing included.
struct CommandCase {
    const char* operation;
    const char* folder;
    std::function<void(TestPanel&)> send;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row.
// Without it the struct would be shown as raw bytes, since it holds a std::function and has no
// stream operator.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.operation << " -> " << c.text;
}

class CommandTexts : public ::testing::TestWithParam<CommandCase> {};

// The whole command list is compared with a list of one entry, so a call that sends nothing, or
// sends a second command, fails just as a wrong text does.
TEST_P(CommandTexts, SendsExactlyThisText) {
    TestHost host;
    TestPanel panel(&host, GetParam().folder);
    GetParam().send(panel);
    // Compared before settle(), so the list holds only what building the panel and making the one
    // call have sent.
    EXPECT_EQ(host.commands(), Texts{GetParam().text});
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
}

// Some forms are easy to break. A folder is joined with "/" even if it already ends in one, so
// "bay/" gives "bay//Korvel.vorn_ui", while an empty folder adds no slash. An empty extra is left
// out of panelShow, but routeCrosspoint still sends its comma, as ','. A textPut with four
// arguments joins the first two with "="; the one with three sends its first argument as it
// stands. startTimer with a duration of 0 sends the same text as stopTimer.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTexts,
    ::testing::Values(
        CommandCase{"lookupInstance", "",
                    [](TestPanel& p) { p.lookupInstance("CAR SDI Router", nullptr, nullptr); },
                    "SD 'CAR SDI Router'"},
        CommandCase{"controlList", "", [](TestPanel& p) { p.controlList("1", "alm_"); },
                    "XI '1' 'alm_'"},
        CommandCase{"panelShow", "", [](TestPanel& p) { p.panelShow("1", "Korvel.vorn_ui", ""); },
                    "PS '1' 'Korvel.vorn_ui'"},
        CommandCase{"panelShow in a folder", "bay",
                    [](TestPanel& p) { p.panelShow("1", "Korvel.vorn_ui", ""); },
                    "PS '1' 'bay/Korvel.vorn_ui'"},
        CommandCase{"panelShow in a folder ending in a slash", "bay/",
                    [](TestPanel& p) { p.panelShow("1", "Korvel.vorn_ui", ""); },
                    "PS '1' 'bay//Korvel.vorn_ui'"},
        CommandCase{"panelShow with extra", "",
                    [](TestPanel& p) { p.panelShow("1", "Korvel.vorn_ui", "x"); },
                    "PS '1' 'Korvel.vorn_ui' 'x'"},
        CommandCase{"routeCrosspoint", "",
                    [](TestPanel& p) { p.routeCrosspoint(13, 7, 40, "", false); },
                    "RC 13 7 40 ',' 0"},
        CommandCase{"routeCrosspoint with extra and flag", "",
                    [](TestPanel& p) { p.routeCrosspoint(13, 7, 40, "x", true); },
                    "RC 13 7 40 ',x' 1"},
        CommandCase{"routeCrosspoint at the number limits", "",
                    [](TestPanel& p) { p.routeCrosspoint(INT32_MIN, INT32_MAX, -1, "", false); },
                    "RC -2147483648 2147483647 -1 ',' 0"},
        CommandCase{"routerName", "",
                    [](TestPanel& p) {
                        // routerName needs somewhere to write its answer; the row checks the text
                        // sent and ignores the name.
                        vorn_string name;
                        p.routerName(12, 1, 361, name);
                    },
                    "RN 12 1 361"},
        CommandCase{"routerPoll", "", [](TestPanel& p) { p.routerPoll(13, 40, 40); },
                    "RP 13 40 40"},
        CommandCase{"routerRegister", "", [](TestPanel& p) { p.routerRegister(13, 40, 40, false); },
                    "RR 13 40 40"},
        CommandCase{"routerRegister adding", "",
                    [](TestPanel& p) { p.routerRegister(13, 40, 40, true); }, "RR 13 40 40 'ADD'"},
        CommandCase{"routerUnregister", "", [](TestPanel& p) { p.routerUnregister(-1); }, "RU -1"},
        CommandCase{"textGet", "",
                    [](TestPanel& p) {
                        // The call takes property, panel, control, but the command carries panel,
                        // control, property. The three differing arguments here make any mix-up of
                        // that order show.
                        vorn_string result;
                        p.textGet("value", "1", "alm_1", result);
                    },
                    "TG '1' 'alm_1' 'value'"},
        CommandCase{
            "textPut", "",
            [](TestPanel& p) { p.textPut("statesheet", "ZQ_Tally_Red", "1", "VideoEnable"); },
            "TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'"},
        CommandCase{"textPut of an assignment", "",
                    [](TestPanel& p) { p.textPut("select=-1", "1", "Sources"); },
                    "TP 'select=-1' '1' 'Sources'"},
        CommandCase{"startTimer", "", [](TestPanel& p) { p.startTimer(1, 250); }, "ET 1 250"},
        CommandCase{"startTimer for no time", "", [](TestPanel& p) { p.startTimer(1, 0); }, "ET 1"},
        CommandCase{"stopTimer", "", [](TestPanel& p) { p.stopTimer(1); }, "ET 1"},
        // A single quote inside an argument cannot end it: it goes as a grave accent.
        CommandCase{"textPut with a quote in the value", "",
                    [](TestPanel& p) { p.textPut("text", "it's", "1", "video_source"); },
                    "TP 'text=it`s' '1' 'video_source'"},
        CommandCase{"textPut with an argument that would close the quote", "",
                    [](TestPanel& p) { p.textPut("text", "x' '2' 'y", "1", "video_source"); },
                    "TP 'text=x` `2` `y' '1' 'video_source'"},
        CommandCase{"lookupInstance with quotes", "",
                    [](TestPanel& p) { p.lookupInstance("'a'", nullptr, nullptr); }, "SD '`a`'"},
        CommandCase{"panelShow with quotes in folder and extra", "it's",
                    [](TestPanel& p) { p.panelShow("1", "K'.vorn_ui", "'"); },
                    "PS '1' 'it`s/K`.vorn_ui' '`'"},
        CommandCase{"routeCrosspoint with a quote in extra", "",
                    [](TestPanel& p) { p.routeCrosspoint(1, 2, 3, "a'b", false); },
                    "RC 1 2 3 ',a`b' 0"},
        CommandCase{"textGet with quotes", "",
                    [](TestPanel& p) {
                        // Each argument carries its own quote at its end, so a replacement missed
                        // in just one of them changes the text.
                        vorn_string result;
                        p.textGet("v'", "1'", "c'", result);
                    },
                    "TG '1`' 'c`' 'v`'"},
        CommandCase{"controlList with quotes", "", [](TestPanel& p) { p.controlList("'", "''"); },
                    "XI '`' '``'"}));

// Guards against a fixed-size buffer cutting the command short: with 9 characters before the 5000
// and 20 after them, the text expected is 5029 characters long.
TEST(CommandTexts, LongArgumentsAreSentWhole) {
    TestHost host;
    TestPanel panel(&host, "");
    const std::string text(5000, 'x');
    panel.textPut("text", text.c_str(), "1", "video_source");
    EXPECT_EQ(host.commands(), Texts{"TP 'text=" + text + "' '1' 'video_source'"});
}

// Without a host every operation sends nothing and gives its default.
TEST(NoHost, EveryOperationGivesItsDefault) {
    // The folder is not empty, so panelShow below also goes through its folder case without a
    // host.
    TestPanel panel(nullptr, "bay");
    // Both start away from 0, so the zeros checked below prove that lookupInstance writes its
    // outputs even when it returns false.
    std::int32_t device = 5;
    std::int32_t second = 6;
    EXPECT_FALSE(panel.lookupInstance("CAR SDI Router", &device, &second));
    EXPECT_EQ(device, 0);
    EXPECT_EQ(second, 0);
    vorn_stringlist controls = panel.controlList("1", "alm_");
    EXPECT_FALSE(controls.begin() != controls.end());
    // The default without a host is true, whereas a null reply from a host that is present makes
    // panelShow return false. The two cases must not be merged.
    EXPECT_TRUE(panel.panelShow("1", "Korvel.vorn_ui", ""));
    // The two text queries differ here: routerName leaves its output untouched, while textGet
    // clears it. The starting texts "kept" and "old" make that difference visible.
    vorn_string name("kept");
    panel.routerName(12, 1, 361, name);
    EXPECT_EQ(str(name), "kept");
    vorn_string result("old");
    panel.textGet("value", "1", "alm_1", result);
    EXPECT_EQ(str(result), "");
    // From here on the calls give nothing to compare. The check is that each one returns normally
    // with a null host.
    panel.routeCrosspoint(1, 2, 3, "", false);
    panel.routerPoll(1, 2, 3);
    panel.routerRegister(1, 2, 3, true);
    panel.routerUnregister(1);
    panel.textPut("a", "b", "1", "c");
    panel.textPut("a=b", "1", "c");
    panel.startTimer(1, 250);
    panel.stopTimer(1);
    panel.raiseAlarm("alm_1");
    panel.clearAlarm("alm_1");
}

// The shared setup for tests that script replies and then look at the calls the host received,
// both the commands and the replies handed back.
class Replies : public ::testing::Test {
  protected:
    Replies() : panel(&host, "") {}
    // The members are still alive while this body runs, so the host is settled and checked after
    // each test using the fixture, with the panel not yet destroyed. Tests on this fixture
    // therefore need no such check of their own.
    ~Replies() override {
        host.settle();
        EXPECT_EQ(host.violations(), Texts{});
    }
    // Each call as (code, text), "null" for a null text.
    Texts callLog() const {
        Texts log;
        for (const HostCall& c : host.calls()) {
            // The flag is looked at first, so a null text is logged as the word "null" and can be
            // told from an empty one, which leaves nothing after the space.
            log.push_back(std::to_string(c.code) + " " + (c.nullText ? "null" : c.text));
        }
        return log;
    }

    // The host is declared before the panel because the panel is built with its address. Members
    // are destroyed in reverse order, so the host also outlives the panel.
    TestHost host;
    TestPanel panel;
};

// A reply of std::nullopt stands for a null reply, which is different from an empty one: the first
// makes the lookup fail, the second lets it succeed with both numbers 0.
struct LookupCase {
    Reply reply;
    bool result;
    std::int32_t device;
    std::int32_t second;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << (c.reply ? *c.reply : "(null)");
}

class LookupReplies : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupReplies, ReadTheLeadingNumbersOfTheFirstTwoTokens) {
    TestHost host;
    TestPanel panel(&host, "");
    host.reply("SD 'x'", GetParam().reply);
    // No row expects -9, so an output that was left unwritten fails in every row, including the
    // one where the lookup returns false.
    std::int32_t device = -9;
    std::int32_t second = -9;
    EXPECT_EQ(panel.lookupInstance("x", &device, &second), GetParam().result);
    EXPECT_EQ(device, GetParam().device);
    EXPECT_EQ(second, GetParam().second);
    // Null outputs are accepted in every case.
    EXPECT_EQ(panel.lookupInstance("x", nullptr, nullptr), GetParam().result);
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
}

// The result depends on whether there is a reply, not on whether it holds numbers: "abc 7"
// succeeds with 0 and 7. A quote at the very start leaves the first token empty, so in "'42' 7"
// the 42 is the second token and the 7 is not read. In "' 42' 1" the second token is " 42", whose
// leading space is skipped. Reading stops at the first character that is not part of the number,
// so "12abc" gives 12.
INSTANTIATE_TEST_SUITE_P(
    Forms, LookupReplies,
    ::testing::Values(LookupCase{"42", true, 42, 0}, LookupCase{"42 7", true, 42, 7},
                      LookupCase{"", true, 0, 0}, LookupCase{"'42' 7", true, 0, 42},
                      LookupCase{std::nullopt, false, 0, 0}, LookupCase{"-3 +4", true, -3, 4},
                      LookupCase{"12abc 7x", true, 12, 7}, LookupCase{"abc 7", true, 0, 7},
                      LookupCase{"' 42' 1", true, 0, 42},
                      LookupCase{"2147483647 -2147483648", true, 2147483647, INT32_MIN},
                      // Past the signed 32-bit range a number reads 0.
                      LookupCase{"2147483648 -2147483649", true, 0, 0},
                      LookupCase{"99999999999999999999999 5", true, 0, 5}));

// The log must alternate between a command and its reply. A reply handed back twice, late, or
// after the next command has been sent would break the expected order.
TEST_F(Replies, EachQueryReplyIsHandedBackOnceRightAfterReading) {
    host.reply("SD 'x'", "42");
    host.reply("XI '1' 'alm_'", "alm_1,alm_2");
    host.reply("RN 12 1 361", "40,41");
    host.reply("TG '1' 'c' 'value'", "value=3");
    std::int32_t device = 0;
    panel.lookupInstance("x", &device, nullptr);
    panel.controlList("1", "alm_");
    vorn_string name;
    panel.routerName(12, 1, 361, name);
    vorn_string result;
    panel.textGet("value", "1", "c", result);
    EXPECT_EQ(callLog(), (Texts{"0 SD 'x'", "5 42", "0 XI '1' 'alm_'", "5 alm_1,alm_2",
                                "0 RN 12 1 361", "5 40,41", "0 TG '1' 'c' 'value'", "5 value=3"}));
    // Both outputs are read after their replies have gone back to the host, so they must hold
    // copies and not point into the reply.
    EXPECT_EQ(str(name), "40,41");
    EXPECT_EQ(str(result), "3");
}

// No reply is set here, so every query gets a null one. Only routerName passes it back, seen as "5
// null"; the other queries leave just their command in the log.
TEST_F(Replies, OnlyTheNameQueryHandsBackANullReply) {
    vorn_string name("kept");
    panel.routerName(12, 0, 5, name);
    std::int32_t device = 1;
    EXPECT_FALSE(panel.lookupInstance("x", &device, nullptr));
    vorn_stringlist controls = panel.controlList("1", "alm_");
    vorn_string result("old");
    panel.textGet("value", "1", "c", result);
    EXPECT_EQ(callLog(), (Texts{"0 RN 12 0 5", "5 null", "0 SD 'x'", "0 XI '1' 'alm_'",
                                "0 TG '1' 'c' 'value'"}));
    // A null reply leaves the name as it was, but textGet clears its result, the same split as
    // without a host.
    EXPECT_EQ(str(name), "kept");
    EXPECT_FALSE(controls.begin() != controls.end());
    EXPECT_EQ(str(result), "");
}

// Only the presence of a reply counts: an empty text and "anything" both give true, and panel "c",
// for which no reply is set, gives false. None of the three calls adds a code 5 entry to the log.
TEST_F(Replies, PanelShowTestsItsReplyAndNeverHandsItBack) {
    host.reply("PS '1' 'a'", "");
    EXPECT_TRUE(panel.panelShow("1", "a", ""));
    host.reply("PS '1' 'b'", "anything");
    EXPECT_TRUE(panel.panelShow("1", "b", ""));
    EXPECT_FALSE(panel.panelShow("1", "c", ""));
    EXPECT_EQ(callLog(), (Texts{"0 PS '1' 'a'", "0 PS '1' 'b'", "0 PS '1' 'c'"}));
}

TEST_F(Replies, CommandsWithIgnoredRepliesNeverHandThemBack) {
    // A reply that is not null gives these commands something they could hand back. With null
    // replies the test would say less, because most queries do not return those either.
    host.defaultReply = "ok";
    panel.routeCrosspoint(1, 2, 3, "", false);
    panel.routerPoll(1, 2, 3);
    panel.routerRegister(1, 2, 3, false);
    panel.routerUnregister(1);
    panel.textPut("a", "b", "1", "c");
    panel.textPut("a=b", "1", "c");
    panel.startTimer(1, 2);
    panel.stopTimer(1);
    for (const HostCall& c : host.calls()) {
        EXPECT_EQ(c.code, COMMAND) << c.text;
    }
}

// Two commas in a row stand for an empty item, which is kept: "alm_1,,alm_3" gives three items, so
// later ones do not move up.
TEST_F(Replies, ControlListIsTheCommaSeparatedReply) {
    host.reply("XI '1' 'alm_'", "alm_1,,alm_3");
    vorn_stringlist controls = panel.controlList("1", "alm_");
    std::vector<std::string> items;
    for (vorn_stringlistIterator it = controls.begin(); it != controls.end(); ++it) {
        items.push_back(str(*it));
    }
    EXPECT_EQ(items, (Texts{"alm_1", "", "alm_3"}));
}

// The argument of textGet that is the very object it writes its result to.
enum class ResultIs { itsOwn, theProperty, thePanel, theControl };

// One row: the property asked for, the host's reply, and the result and debug output that must
// follow. `resultIs` has a default so that rows without aliasing can leave it out.
struct TextGetCase {
    const char* property;
    Reply reply;
    const char* result;
    const char* message;  // what the debug output shows; empty for nothing
    ResultIs resultIs = ResultIs::itsOwn;
};

void PrintTo(const TextGetCase& c, std::ostream* os) {
    *os << c.property << " <- " << (c.reply ? *c.reply : "(null)");
}

// The control "alm_1" and the panel "1" are written into the text, so this fits only calls made
// through textGetOf, which uses those same names.
std::string mismatchMessage(const std::string& returned, const std::string& property,
                            const std::string& reply) {
    return "textGet: value returned \"" + returned + "\" was not the value requested \"" +
           property + "\" (value returned was \"" + reply +
           "\" from control \"alm_1\", on panel \"1\")";
}

// The result and the debug output of textGet(property, "1", "alm_1") for the
// host's reply, with the result written to the object `resultIs` names.
std::pair<std::string, std::string> textGetOf(const std::string& property, const Reply& reply,
                                              ResultIs resultIs = ResultIs::itsOwn) {
    TestHost host;
    TestPanel panel(&host, "");
    host.reply("TG '1' 'alm_1' '" + property + "'", reply);
    // The arguments are named objects, not literals, so that the result can be one of them and
    // textGet is tested while it writes over its own input.
    vorn_string propertyText(property.c_str());
    vorn_string panelText("1");
    vorn_string controlText("alm_1");
    // An old text that no case expects, so a result that textGet failed to write shows up.
    vorn_string ownResult("stale");
    // All the choices are vorn_string variables, so the conditional yields the variable itself and
    // the reference binds to it. A choice of another type would make a temporary copy, and the
    // aliasing would be lost.
    vorn_string& result = resultIs == ResultIs::theProperty  ? propertyText
                          : resultIs == ResultIs::thePanel   ? panelText
                          : resultIs == ResultIs::theControl ? controlText
                                                             : ownResult;
    DebugCapture debug;
    panel.textGet(propertyText, panelText, controlText, result);
    // Taken before settle(), so the text holds only what was written during the textGet call.
    const std::string written = debug.take();
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
    return {str(result), written};
}

class TextGetReplies : public ::testing::TestWithParam<TextGetCase> {};

TEST_P(TextGetReplies, MatchesThePropertyNameExactly) {
    const auto [result, written] =
        textGetOf(GetParam().property, GetParam().reply, GetParam().resultIs);
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(written, GetParam().message);
}

// The name before "=" must match with its case: "Value=3" does not answer "value", so the result
// is empty and a message is written. An empty value, as in "value=", is a match and stays silent.
// The property "all" skips the division and returns the whole reply. A null reply gives an empty
// result without a message.
INSTANTIATE_TEST_SUITE_P(
    Forms, TextGetReplies,
    ::testing::Values(
        TextGetCase{"value", "value=3", "3", ""}, TextGetCase{"value", "value=", "", ""},
        TextGetCase{"value", "Value=3", "",
                    "textGet: value returned \"Value\" was not the value requested \"value\" "
                    "(value returned was \"Value=3\" from control \"alm_1\", on panel \"1\")"},
        TextGetCase{"value", "=3", "",
                    "textGet: value returned \"\" was not the value requested \"value\" "
                    "(value returned was \"=3\" from control \"alm_1\", on panel \"1\")"},
        // The message is written before the result is cleared, so a result
        // that is the control itself still shows the control's name.
        TextGetCase{"value", "Value=3", "",
                    "textGet: value returned \"Value\" was not the value requested \"value\" "
                    "(value returned was \"Value=3\" from control \"alm_1\", on panel \"1\")",
                    ResultIs::theControl},
        TextGetCase{"all", "value=3 text=x", "value=3 text=x", ""},
        TextGetCase{"value", std::nullopt, "", ""}, TextGetCase{"all", std::nullopt, "", ""}));

// A reply with no "=" or with more than one divides as the string library's
// split divides it: the name it gives is compared with the property.
TEST(TextGetReplies, DivideAsTheStringLibrarySplits) {
    for (const char* reply : {"value=a=b", "value", "3", "value=value=1"}) {
        vorn_string name;
        vorn_string value;
        // The expected result is worked out with the library's own split, so the test ties textGet
        // to that function without fixing how replies such as "value=a=b" are divided.
        vorn_string(reply).split('=', name, value);
        const bool matches = name == "value";
        const auto [result, written] = textGetOf("value", reply);
        EXPECT_EQ(result, matches ? str(value) : "") << reply;
        EXPECT_EQ(written, matches ? "" : mismatchMessage(str(name), "value", reply)) << reply;
    }
}

TEST(DebugMessage, FillsPlaceholdersInOrderAndAddsNoLineEnd) {
    TestPanel panel(nullptr, "");  // needs no host
    DebugCapture debug;
    // An empty argument fills its placeholder with nothing; the spare empty
    // arguments after the last placeholder change nothing.
    panel.debugMessage("%2 before %1 and %3.", "one", "two");
    EXPECT_EQ(debug.take(), "two before one and .");
}

}  // namespace
}  // namespace vorn::test
