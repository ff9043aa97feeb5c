// callback(): each reason reaches its handler through the right view, answer
// blocks travel out and back, and nothing the host passes brings it down.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"

namespace vorn::test {
namespace {

using Log = std::vector<std::string>;

// Gives each test a hosted TestPanel whose log records the handler calls. The commands sent before
// the test body are dropped, so tests can compare with an empty command list.
class Dispatch : public ::testing::Test {
  protected:
    Dispatch() : hosted(host, &createPanel<TestPanel>, "bay") { host.takeCommands(); }
    ~Dispatch() override {
        // The panel is destroyed before the check, so that violations during its destruction are
        // caught too.
        hosted.destroy();
        EXPECT_EQ(host.violations(), std::vector<std::string>{});
    }
    // The cast holds because the fixture creates the object through createPanel<TestPanel>.
    TestPanel& panel() { return *static_cast<TestPanel*>(hosted.object()); }

    // Declared before `hosted`, so the host is built first and is still there when the panel goes.
    TestHost host;
    HostedPanel hosted;
};

// Negative and very large numbers must arrive unchanged, and an empty text is passed on as it is.
TEST_F(Dispatch, RevertiveReachesHandleRevertive) {
    hosted.revertive(13, 40, "SRC 7");
    hosted.revertive(-5, INT_MAX, "");
    EXPECT_EQ(panel().log, (Log{"revertive 13 40 SRC 7", "revertive -5 2147483647 "}));
}

// The command is split at its "=": "index=5" arrives as command "index" with value "5", while
// "press" has no "=" and arrives with an empty value.
TEST_F(Dispatch, ButtonReachesHandleButton) {
    hosted.button("1", "Sources", "index=5");
    hosted.button("2", "WFM_Mon", "press");
    EXPECT_EQ(panel().log, (Log{"button 1 Sources index 5", "button 2 WFM_Mon press "}));
}

// The view may not keep a copy of the parsed command made at construction: once the record points
// to another one, the same view has to show the new texts.
TEST_F(Dispatch, ButtonViewsReadTheHostsParsedCommandOnEveryCall) {
    ParsedCommand first("index=1");
    ParsedCommand second("select=2");
    ButtonRecord record{};
    record.panel = "1";
    record.id = "Sources";
    record.parsedCommand = &first;
    const ButtonEvent event(&record);
    EXPECT_STREQ(static_cast<const char*>(event.command()), "index");
    record.parsedCommand = &second;
    EXPECT_STREQ(static_cast<const char*>(event.command()), "select");
    EXPECT_STREQ(static_cast<const char*>(event.value()), "2");
}

TEST_F(Dispatch, NullTextsInAButtonRecordReadAsEmpty) {
    ParsedCommand command(nullptr);
    command.command = nullptr;
    command.value = nullptr;
    // The empty braces leave `panel` and `id` null, so all four texts of the event are missing in
    // both calls below.
    ButtonRecord record{};
    record.parsedCommand = &command;
    EXPECT_EQ(hosted.callback(&record, BUTTON), nullptr);
    record.parsedCommand = nullptr;
    EXPECT_EQ(hosted.callback(&record, BUTTON), nullptr);
    // The handler still runs. Its four empty texts leave only the four separating spaces after
    // "button".
    EXPECT_EQ(panel().log, (Log{"button    ", "button    "}));
}

// A missing record differs from a record with null texts: there is nothing to build a view on, so
// the handler is not called at all.
TEST_F(Dispatch, NullRecordForRevertiveOrButtonRunsNothing) {
    EXPECT_EQ(hosted.callback(nullptr, REVERTIVE), nullptr);
    EXPECT_EQ(hosted.callback(nullptr, BUTTON), nullptr);
    EXPECT_EQ(panel().log, Log{});
}

// The data pointer of a timer event is the id itself, not an address, so it must not be
// dereferenced. The id -1 shows that the sign survives the trip through the pointer.
TEST_F(Dispatch, TimerPassesTheIdCarriedInThePointer) {
    hosted.timer(1);
    hosted.timer(7);
    hosted.timer(-1);
    hosted.timer(INT_MAX);
    EXPECT_EQ(panel().log, (Log{"timer 1", "timer 7", "timer -1", "timer 2147483647"}));
}

// Follows one answer block through its life: the query returns it, the caller reads it, and
// RELEASE_TEXT gives it back to the panel library to free.
TEST_F(Dispatch, ParentQueryAnswerBlockHoldsExactlyTheAnswer) {
    panel().answer = "notify=*";
    char* block = hosted.callback(const_cast<char*>("_events.x=all"), PARENT_QUERY);
    ASSERT_NE(block, nullptr);
    // Nine bytes are compared: the eight characters of "notify=*" and the terminating NUL.
    EXPECT_EQ(std::memcmp(block, "notify=*", 9), 0);           // the characters and the NUL
    EXPECT_EQ(hosted.callback(block, RELEASE_TEXT), nullptr);  // freed: leak checkers agree
    // The release adds no entry. The query text "_events.x=all" was split into the name "_events"
    // and the value "all".
    EXPECT_EQ(panel().log, (Log{"query _events all"}));
}

// An empty answer comes back as null, not as a block holding an empty text, so the caller has
// nothing to release.
TEST_F(Dispatch, EmptyAnswerGivesNoBlock) {
    panel().answer = "";
    EXPECT_EQ(hosted.callback(const_cast<char*>("_commands"), PARENT_QUERY), nullptr);
    EXPECT_EQ(hosted.query("return=all"), std::nullopt);
}

// Unlike a null button or revertive record, a null query text still runs the handler, which sees
// an empty name and value.
TEST_F(Dispatch, NullQueryTextIsAnEmptyQuery) {
    panel().answer = "x";
    EXPECT_EQ(hosted.query(nullptr), "x");
    EXPECT_EQ(panel().log, (Log{"query  "}));
}

TEST_F(Dispatch, ReleaseTextOfNullIsHarmless) {
    EXPECT_EQ(hosted.callback(nullptr, RELEASE_TEXT), nullptr);
    EXPECT_EQ(panel().log, Log{});
}

// TestPanel logs event 6, and that handler is called even for null data. Event 7 returns null and
// leaves no entry.
TEST_F(Dispatch, EventSixReachesItsHandlerAndEventSevenKeepsTheEmptyDefault) {
    int raw = 0;
    EXPECT_EQ(hosted.callback(&raw, EVENT_6), nullptr);
    EXPECT_EQ(hosted.callback(nullptr, EVENT_6), nullptr);
    EXPECT_EQ(hosted.callback(&raw, EVENT_7), nullptr);
    EXPECT_EQ(panel().log, (Log{"event6", "event6 null"}));
}

// Covers the values just outside the range on both sides as well as the limits of int, since the
// reason comes straight from the host.
TEST_F(Dispatch, ReasonsOutsideOneToSevenRunNothing) {
    int raw = 0;
    for (int reason : {0, 8, -1, 9, 100, INT_MAX, INT_MIN}) {
        EXPECT_EQ(hosted.callback(&raw, reason), nullptr) << reason;
    }
    EXPECT_EQ(panel().log, Log{});
    EXPECT_EQ(host.commands(), std::vector<std::string>{});
}

// The counterpart to the alarm group tests: with the switch off, the two group buttons are
// ordinary controls and no command is sent.
TEST_F(Dispatch, GroupButtonsReachHandleButtonWhileAlarmGroupHandlingIsOff) {
    EXPECT_FALSE(panel().alarmGroupHandlingIsOn());
    hosted.button("1", "ActionAll", "alarm=ack");
    hosted.button("1", "AckAll", "x=y");
    EXPECT_EQ(panel().log, (Log{"button 1 ActionAll alarm ack", "button 1 AckAll x y"}));
    EXPECT_EQ(host.commands(), std::vector<std::string>{});
}

// A handler's failure must not pass through callback() to the host. The event gives null and the
// panel goes on working.
TEST_F(Dispatch, AFailingHandlerEndsOnlyItsOwnEvent) {
    panel().answer = "kept";
    for (int reason : {REVERTIVE, BUTTON, PARENT_QUERY, TIMER}) {
        // Set again in each round, so that every one of the four reasons meets a failing handler.
        panel().failNext = true;
        ButtonEventRecord button("1", "Sources", "index=1");
        RevertiveEventRecord revertive(1, 2, "t");
        // Each reason needs data of its own kind, because callback() reads the pointer according
        // to the reason. The casts to void* give the branches of the conditional a common type.
        void* data = reason == BUTTON      ? static_cast<void*>(button.record())
                     : reason == REVERTIVE ? static_cast<void*>(revertive.data())
                     : reason == TIMER     ? kit::timerData(3)
                                           : const_cast<char*>("q");
        EXPECT_EQ(hosted.callback(data, reason), nullptr) << reason;
    }
    // The flag affected only the events above: the next query is answered normally.
    EXPECT_EQ(hosted.query("q"), "kept");
}

// DefaultsPanel shows the base class behaviour for both events: null is returned and nothing is
// sent.
TEST(DispatchDefaults, EventsSixAndSevenDoNothingWithoutOverrides) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<DefaultsPanel>, "");
    host.takeCommands();
    int raw = 0;
    EXPECT_EQ(hosted.callback(&raw, EVENT_6), nullptr);
    EXPECT_EQ(hosted.callback(&raw, EVENT_7), nullptr);
    // The pointer value -1 is no readable address, so this call would most likely crash if the
    // default looked at its data.
    EXPECT_EQ(hosted.callback(reinterpret_cast<void*>(std::intptr_t{-1}), EVENT_7), nullptr);
    EXPECT_EQ(host.commands(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorn::test
