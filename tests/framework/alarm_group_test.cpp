// The alarm controls: the group alarm actions, driven through callback() on a
// panel that switches alarm group handling on, and one alarm point raised or
// cleared.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"

namespace vorn::test {
namespace {

using test::operator<<;

// One button event and everything it must cause. A Reply of std::nullopt means the host gives no
// answer, which is a different case from the empty text.
struct AlarmCase {
    const char* name;
    const char* id;
    const char* command;                  // as the control reported it: "alarm=ack"
    Reply controls;                       // the reply to XI '1' 'alm_'
    std::map<std::string, Reply> values;  // the TG reply for each control
    // The complete list of commands from the button event on, the control list query included.
    Texts sent;
    bool reachesHandleButton;
};

// Holds no state: each row builds its own host and panel in the test body.
class AlarmGroup : public ::testing::TestWithParam<AlarmCase> {};

// Scripts the host's replies for one row, presses the button and compares all that was sent. The
// replies are keyed by the exact command text, so a query worded differently would not find its
// reply.
TEST_P(AlarmGroup, SendsTheseTextsInOrder) {
    const AlarmCase& c = GetParam();
    TestHost host;
    HostedPanel hosted(host, &createPanel<TestPanel>, "");
    // The cast holds because the factory handed to HostedPanel is the one for TestPanel.
    TestPanel& panel = *static_cast<TestPanel*>(hosted.object());
    panel.switchAlarmGroupHandling(true);
    host.reply("XI '1' 'alm_'", c.controls);
    for (const auto& [control, value] : c.values) {
        host.reply("TG '1' '" + control + "' 'value'", value);
    }
    host.defaultReply = "ok";  // TP replies, which must not come back
    // Empties the record, so that the comparison below sees only what the button event sends.
    host.takeCommands();

    hosted.button("1", c.id, c.command);

    // Compares whole lists, so an extra, missing or reordered command fails the row.
    EXPECT_EQ(host.commands(), c.sent);
    // The group action consumes the event: the panel's log gains an entry only when handleButton
    // is reached.
    EXPECT_EQ(panel.log.size(), c.reachesHandleButton ? 1u : 0u);
    EXPECT_EQ(host.violations(), Texts{});
}

// Opens the expected list of every row in which the group action runs.
const char* const kXi = "XI '1' 'alm_'";

// The acknowledgement of controls whose value reads as the empty text.
Texts acknowledgedAsEmpty(const Texts& controls) {
    // Asks the string library instead of assuming 0, so the expectation follows whatever it makes
    // of the empty text.
    const int value = vorn_string("").toInt();
    Texts sent{kXi};
    for (const std::string& control : controls) {
        sent.push_back("TP 'alarm=4' '1' '" + control + "'");
        sent.push_back("TG '1' '" + control + "' 'value'");
        // The rule for acknowledging: 1 and anything outside 0 to 5 become 4, the rest stay. If
        // the empty text reads as 0, each control gets its alarm text and its read but no value
        // text, so two controls give five texts with the query.
        if (value == 1 || value < 0 || value > 5) {
            sent.push_back("TP 'value=4' '1' '" + control + "'");
        }
    }
    return sent;
}

// Level 2 set on each control of `controls`.
Texts levelTwoOn(vorn_stringlist controls) {
    Texts sent{kXi};
    // The list is taken by value because its begin() and end() are not const operations. A list
    // without items leaves only the query; a list of one empty item adds two texts with an empty
    // control id.
    for (vorn_stringlistIterator it = controls.begin(); it != controls.end(); ++it) {
        const std::string control = static_cast<const char*>(*it);
        sent.push_back("TP 'alarm=2' '1' '" + control + "'");
        sent.push_back("TP 'value=2' '1' '" + control + "'");
    }
    return sent;
}

// The rows cover three paths. An acknowledgement ("ack", "4" or any AckAll) reads each control and
// writes 4 only where the value calls for it: 1 and 7 are overwritten, 3 is left. Any other single
// character is written as the level without a read. An empty or longer action sends the alarm text
// alone. Each control is finished before the next begins, so the texts interleave. "alarm=1" in
// answer to a value query counts as no value, although it ends in a 1.
INSTANTIATE_TEST_SUITE_P(
    Table, AlarmGroup,
    ::testing::Values(
        AlarmCase{
            "ack reads each value and acknowledges 1",
            "ActionAll",
            "alarm=ack",
            "alm_1,alm_2",
            {{"alm_1", "value=1"}, {"alm_2", "value=3"}},
            {kXi, "TP 'alarm=ack' '1' 'alm_1'", "TG '1' 'alm_1' 'value'",
             "TP 'value=4' '1' 'alm_1'", "TP 'alarm=ack' '1' 'alm_2'", "TG '1' 'alm_2' 'value'"},
            false},
        AlarmCase{
            "AckAll whatever its command acknowledges above 5",
            "AckAll",
            "any=any",
            "alm_1,alm_2",
            {{"alm_1", "value=0"}, {"alm_2", "value=7"}},
            {kXi, "TP 'alarm=4' '1' 'alm_1'", "TG '1' 'alm_1' 'value'", "TP 'alarm=4' '1' 'alm_2'",
             "TG '1' 'alm_2' 'value'", "TP 'value=4' '1' 'alm_2'"},
            false},
        AlarmCase{"a digit sets every value",
                  "ActionAll",
                  "alarm=2",
                  "alm_1,alm_2",
                  {},
                  {kXi, "TP 'alarm=2' '1' 'alm_1'", "TP 'value=2' '1' 'alm_1'",
                   "TP 'alarm=2' '1' 'alm_2'", "TP 'value=2' '1' 'alm_2'"},
                  false},
        AlarmCase{"a digit from 6 to 9 is written unchanged",
                  "ActionAll",
                  "alarm=9",
                  "alm_1",
                  {},
                  {kXi, "TP 'alarm=9' '1' 'alm_1'", "TP 'value=9' '1' 'alm_1'"},
                  false},
        AlarmCase{"two characters name no level",
                  "ActionAll",
                  "alarm=12",
                  "alm_1,alm_2",
                  {},
                  {kXi, "TP 'alarm=12' '1' 'alm_1'", "TP 'alarm=12' '1' 'alm_2'"},
                  false},
        AlarmCase{"the empty action names no level",
                  "ActionAll",
                  "alarm=",
                  "alm_1,alm_2",
                  {},
                  {kXi, "TP 'alarm=' '1' 'alm_1'", "TP 'alarm=' '1' 'alm_2'"},
                  false},
        AlarmCase{"ActionAll with another command reaches handleButton",
                  "ActionAll",
                  "index=3",
                  "alm_1,alm_2",
                  {},
                  {},
                  true},
        AlarmCase{"other controls reach handleButton", "Sources", "index=3", "alm_1", {}, {}, true},
        AlarmCase{
            "-1 and 6 are acknowledged, 4 is left",
            "ActionAll",
            "alarm=4",
            "alm_1,alm_2,alm_3",
            {{"alm_1", "value=-1"}, {"alm_2", "value=6"}, {"alm_3", "value=4"}},
            {kXi, "TP 'alarm=4' '1' 'alm_1'", "TG '1' 'alm_1' 'value'", "TP 'value=4' '1' 'alm_1'",
             "TP 'alarm=4' '1' 'alm_2'", "TG '1' 'alm_2' 'value'", "TP 'value=4' '1' 'alm_2'",
             "TP 'alarm=4' '1' 'alm_3'", "TG '1' 'alm_3' 'value'"},
            false},
        AlarmCase{"no control list reply sends only the query",
                  "AckAll",
                  "",
                  std::nullopt,
                  {},
                  {kXi},
                  false},
        // What toInt() makes of a character that is no digit, or of the empty
        // result of a failed read, and what the list of an empty reply holds,
        // are the string library's choices; these rows follow the library in
        // use (the first assumes it reads "x" as no 4).
        AlarmCase{"one non-digit character is the level the library reads",
                  "ActionAll",
                  "alarm=x",
                  "alm_1",
                  {},
                  {kXi, "TP 'alarm=x' '1' 'alm_1'",
                   "TP 'value=" + std::to_string(vorn_string("x").toInt()) + "' '1' 'alm_1'"},
                  false},
        AlarmCase{"a missing or foreign value reads as the library reads the empty text",
                  "AckAll",
                  "",
                  "alm_1,alm_2",
                  {{"alm_1", std::nullopt}, {"alm_2", "alarm=1"}},
                  acknowledgedAsEmpty({"alm_1", "alm_2"}),
                  false},
        AlarmCase{"an empty control list reply gives the items the library lists",
                  "ActionAll",
                  "alarm=2",
                  "",
                  {},
                  levelTwoOn(vorn_stringlist(vorn_string(""), ',')),
                  false}));

// The group's panel is fixed and not taken from the event: a press on panel "7" still queries and
// sets the controls of panel "1".
TEST(AlarmGroup, GroupButtonsOnAnotherPanelStillActOnPanelOne) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<TestPanel>, "");
    static_cast<TestPanel*>(hosted.object())->switchAlarmGroupHandling(true);
    host.reply("XI '1' 'alm_'", "alm_9");
    host.takeCommands();
    hosted.button("7", "ActionAll", "alarm=3");
    EXPECT_EQ(host.commands(),
              (Texts{"XI '1' 'alm_'", "TP 'alarm=3' '1' 'alm_9'", "TP 'value=3' '1' 'alm_9'"}));
}

// Calls callback() directly with a null host. The empty log shows that the group action takes the
// event even when it has nowhere to send.
TEST(AlarmGroup, WithoutAHostNothingIsSent) {
    TestPanel panel(nullptr, "");
    panel.switchAlarmGroupHandling(true);
    ButtonEventRecord event("1", "AckAll", "");
    EXPECT_EQ(panel.callback(event.record(), BUTTON), nullptr);
    EXPECT_TRUE(panel.log.empty());
}

// Three equal presses with the switch off, on and off again. The first relies on the switch being
// off in a new panel.
TEST(AlarmGroup, TheSwitchIsReadAtEveryButtonEvent) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<TestPanel>, "");
    TestPanel& panel = *static_cast<TestPanel*>(hosted.object());
    host.takeCommands();
    hosted.button("1", "AckAll", "");
    panel.switchAlarmGroupHandling(true);
    hosted.button("1", "AckAll", "");
    panel.switchAlarmGroupHandling(false);
    hosted.button("1", "AckAll", "");
    // The first and third presses reach handleButton; the second goes to the group action.
    EXPECT_EQ(panel.log.size(), 2u);
    // No control list reply is scripted, so the one group action stops after its query.
    EXPECT_EQ(host.commands(), Texts{"XI '1' 'alm_'"});
}

struct AlarmPointCase {
    const char* name;
    // A function, so that a row can make one call or several in a row on the same panel.
    std::function<void(TestPanel&)> act;
    Texts sent;
};

class AlarmPoint : public ::testing::TestWithParam<AlarmPointCase> {};

// The record is not emptied before the call, so the comparison also requires that building a
// TestPanel sends nothing.
TEST_P(AlarmPoint, SendsTheseTextsAndReadsNothing) {
    TestHost host;
    TestPanel panel(&host, "");
    host.defaultReply = "ok";  // TP replies, which must not come back
    GetParam().act(panel);
    EXPECT_EQ(host.commands(), GetParam().sent);
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
}

// Each call sends the alarm text before the value text, both with the same number and both to
// panel "1". No expected list holds an XI or TG, so a read would fail its row. The quote must be
// replaced because quotes delimit the fields of a command: left as it is, "it's" would end the
// field after "it".
INSTANTIATE_TEST_SUITE_P(
    Table, AlarmPoint,
    ::testing::Values(AlarmPointCase{"a raise sets alarm and value to 1",
                                     [](TestPanel& p) { p.raiseAlarm("alm_2"); },
                                     {"TP 'alarm=1' '1' 'alm_2'", "TP 'value=1' '1' 'alm_2'"}},
                      AlarmPointCase{"a clear sets alarm and value to 0",
                                     [](TestPanel& p) { p.clearAlarm("alm_2"); },
                                     {"TP 'alarm=0' '1' 'alm_2'", "TP 'value=0' '1' 'alm_2'"}},
                      AlarmPointCase{
                          "a control outside the group is acted on all the same",
                          [](TestPanel& p) {
                              p.raiseAlarm("lamp_test");
                              p.clearAlarm("lamp_test");
                          },
                          {"TP 'alarm=1' '1' 'lamp_test'", "TP 'value=1' '1' 'lamp_test'",
                           "TP 'alarm=0' '1' 'lamp_test'", "TP 'value=0' '1' 'lamp_test'"}},
                      AlarmPointCase{"a quote in the control id goes as a grave accent",
                                     [](TestPanel& p) { p.raiseAlarm("it's"); },
                                     {"TP 'alarm=1' '1' 'it`s'", "TP 'value=1' '1' 'it`s'"}}));

// What the group action "ActionAll" with `command` sends for a group of the
// one control `control`, after its control list query.
Texts groupActionOn(const std::string& control, const std::string& command) {
    // Uses a host of its own, so its commands never mix with those of the caller's panel.
    TestHost host;
    HostedPanel hosted(host, &createPanel<TestPanel>, "");
    static_cast<TestPanel*>(hosted.object())->switchAlarmGroupHandling(true);
    // The reply is split at commas, so `control` must not contain one if it is to stay a single
    // control.
    host.reply("XI '1' 'alm_'", control);
    host.takeCommands();
    hosted.button("2", "ActionAll", command);
    Texts sent = host.commands();
    // at() throws when nothing was sent, which fails the test before erase() could be given the
    // end of an empty list.
    EXPECT_EQ(sent.at(0), "XI '1' 'alm_'");
    // A single alarm point is set without a control list query, so the query goes before the two
    // are compared.
    sent.erase(sent.begin());
    return sent;
}

// Holds the single-point calls and the group action to the same texts, quote handling included.
// This works for levels 1 and 0 because the group writes them without a read; "alarm=4" would add
// a TG for the control.
TEST(AlarmPoint, SendsWhatTheGroupActionSendsForEachControl) {
    for (const char* control : {"alm_1", "lamp_test", "a'b"}) {
        TestHost host;
        TestPanel panel(&host, "");
        panel.raiseAlarm(control);
        // Taking the commands also clears them, so the comparison after clearAlarm starts from an
        // empty record.
        EXPECT_EQ(host.takeCommands(), groupActionOn(control, "alarm=1")) << control;
        panel.clearAlarm(control);
        EXPECT_EQ(host.takeCommands(), groupActionOn(control, "alarm=0")) << control;
    }
}

}  // namespace
}  // namespace vorn::test
