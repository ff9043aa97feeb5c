// The one-shot timer: started and stopped as a host timer, stopped by the
// framework at its first tick, so that the panel acts on exactly one tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"
#include "vorn/one_shot_timer.h"

namespace vorn::test {
namespace {

using test::operator<<;

// The two ids must differ, since a tick carries nothing but its id to tell the one-shots apart.
// The table also sends ticks 1 and 7, which belong to neither.
constexpr std::int32_t kGraceTimer = 2;
constexpr std::int32_t kOtherOneShot = 3;

// A panel with two one-shots. It acts on a one-shot's tick with a command of
// its own, so that the order of the stop and the panel's action shows; every
// other tick goes to the test panel's log as "timer N".
class OneShotPanel : public TestPanel {
  public:
    OneShotPanel(PanelHost* host, const char* folder) : TestPanel(host, folder) {}

    // takeTick both asks and acts: for the tick an armed one-shot is waiting for, it sends the
    // stop and returns true, so "ET 2" goes out before the panel's own command. For other ids, or
    // when the one-shot is not armed, it returns false and the tick moves on down the chain.
    void handleTimer(int timerId) override {
        if (grace.takeTick(timerId)) {
            act("grace");
        } else if (other.takeTick(timerId)) {
            act("other");
        } else {
            TestPanel::handleTimer(timerId);
        }
    }

    // Each one-shot is given the panel it belongs to and sends its timer commands through it. As
    // members they are destroyed before the TestPanel base.
    OneShotTimer grace{*this, kGraceTimer};
    OneShotTimer other{*this, kOtherOneShot};

  private:
    // The action is recorded twice: in the log, for its order among other ticks, and as a command,
    // for its order after the stop.
    void act(const char* name) {
        log.push_back(name);
        textPut("text", name, "1", "status");
    }
};

// One step of a case: a start for `duration` ms (a stop when `stop`) of the
// one-shot named by `timer`, or a tick of timer `tick` when it is not 0.
struct Step {
    // A value other than 0 makes the step a tick and the remaining fields are ignored, so a tick
    // of timer 0 cannot be written as a step.
    std::int32_t tick;
    std::int32_t timer;
    std::int32_t duration;
    bool stop;
};

Step start(std::int32_t timer, std::int32_t duration) {
    return Step{0, timer, duration, false};
}
Step stop(std::int32_t timer) {
    return Step{0, timer, 0, true};
}
Step tick(std::int32_t timer) {
    return Step{timer, 0, 0, false};
}

struct OneShotCase {
    const char* name;
    std::vector<Step> steps;
    Texts sent;   // the panel's commands, in order
    Texts acted;  // what the panel's handler did with the ticks
    // Refers to `grace` alone; the state of `other` shows only through the commands and the log.
    bool armedAtTheEnd;
};

class OneShot : public ::testing::TestWithParam<OneShotCase> {};

TEST_P(OneShot, SendsTheseTextsAndActsOnTheseTicks) {
    const OneShotCase& c = GetParam();
    TestHost host;
    HostedPanel hosted(host, &createPanel<OneShotPanel>, "");
    // The cast is valid because the factory given to HostedPanel on the line before creates a
    // OneShotPanel.
    OneShotPanel& panel = *static_cast<OneShotPanel*>(hosted.object());
    for (const Step& step : c.steps) {
        // A tick step has 0 in `timer`, so this picks `grace`, which the tick branch then leaves
        // unused.
        OneShotTimer& oneShot = step.timer == kOtherOneShot ? panel.other : panel.grace;
        if (step.tick != 0) {
            // The tick comes in through the hosted panel, as one from the host would, and not by
            // calling takeTick directly.
            hosted.timer(step.tick);
        } else if (step.stop) {
            oneShot.stop();
        } else {
            oneShot.start(step.duration);
        }
    }
    EXPECT_EQ(host.commands(), c.sent);
    EXPECT_EQ(panel.log, c.acted);
    EXPECT_EQ(panel.grace.armed(), c.armedAtTheEnd);
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
}

const char* const kGraceFired = "TP 'text=grace' '1' 'status'";

// A restart sends only the new start, with no stop between, so "ET 2 5000" is followed by "ET 2
// 3000" and one tick is still acted on. A start of 0 or -1 while armed sends the plain stop "ET
// 2"; while not armed it sends nothing. Ticks that arrive after a stop are logged as "timer 2".
INSTANTIATE_TEST_SUITE_P(
    Table, OneShot,
    ::testing::Values(
        OneShotCase{"its first tick stops it before the panel acts",
                    {start(kGraceTimer, 5000), tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2", kGraceFired},
                    {"grace"},
                    false},
        OneShotCase{"a tick after it fired is not the panel's to act on",
                    {start(kGraceTimer, 5000), tick(kGraceTimer), tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2", kGraceFired},
                    {"grace", "timer 2"},
                    false},
        OneShotCase{"a stop before it fires: no tick is acted on",
                    {start(kGraceTimer, 5000), stop(kGraceTimer), tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2"},
                    {"timer 2"},
                    false},
        OneShotCase{
            "a stop while it is not armed sends nothing",
            {stop(kGraceTimer), start(kGraceTimer, 5000), tick(kGraceTimer), stop(kGraceTimer)},
            {"ET 2 5000", "ET 2", kGraceFired},
            {"grace"},
            false},
        OneShotCase{"a restart while it runs starts the host's timer afresh, for one tick",
                    {start(kGraceTimer, 5000), start(kGraceTimer, 3000), tick(kGraceTimer),
                     tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2 3000", "ET 2", kGraceFired},
                    {"grace", "timer 2"},
                    false},
        OneShotCase{"started again after its tick, it ticks once again",
                    {start(kGraceTimer, 5000), tick(kGraceTimer), start(kGraceTimer, 250),
                     tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2", kGraceFired, "ET 2 250", "ET 2", kGraceFired},
                    {"grace", "grace"},
                    false},
        OneShotCase{"a tick of another timer leaves it armed",
                    {start(kGraceTimer, 5000), tick(1), tick(7)},
                    {"ET 2 5000"},
                    {"timer 1", "timer 7"},
                    true},
        OneShotCase{
            "a tick of another one-shot is that one's alone",
            {start(kGraceTimer, 5000), start(kOtherOneShot, 100), tick(kOtherOneShot),
             tick(kGraceTimer)},
            {"ET 2 5000", "ET 3 100", "ET 3", "TP 'text=other' '1' 'status'", "ET 2", kGraceFired},
            {"other", "grace"},
            false},
        OneShotCase{"a duration of 0 or less stops it",
                    {start(kGraceTimer, 5000), start(kGraceTimer, 0), start(kGraceTimer, 5000),
                     start(kGraceTimer, -1), tick(kGraceTimer)},
                    {"ET 2 5000", "ET 2", "ET 2 5000", "ET 2"},
                    {"timer 2"},
                    false},
        OneShotCase{"a duration of 0 while it is not armed sends nothing",
                    {start(kGraceTimer, 0), tick(kGraceTimer)},
                    {},
                    {"timer 2"},
                    false}));

TEST(OneShotTeardown, AnArmedOneShotIsStoppedBeforeAs) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<OneShotPanel>, "");
    OneShotPanel& panel = *static_cast<OneShotPanel*>(hosted.object());
    panel.grace.start(5000);
    panel.other.start(100);
    // `other` has been started and stopped again, so teardown must not send a second stop for it:
    // the list expected below has "ET 2" but no "ET 3".
    panel.other.stop();
    // Drops the start and stop commands sent so far, leaving only those of the teardown to
    // compare.
    host.takeCommands();
    hosted.destroy();
    EXPECT_EQ(host.commands(), (Texts{"ET 2", "AS"}));
    EXPECT_EQ(host.violations(), Texts{});
}

TEST(OneShotTeardown, NoneArmedSendsOnlyAs) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<OneShotPanel>, "");
    OneShotPanel& panel = *static_cast<OneShotPanel*>(hosted.object());
    panel.grace.start(5000);
    // This tick disarms the one-shot, so destroying the panel has no timer left to stop.
    hosted.timer(kGraceTimer);
    host.takeCommands();
    hosted.destroy();
    EXPECT_EQ(host.commands(), Texts{"AS"});
}

// Whether a one-shot is armed is kept in the object and does not depend on a host. The first tick
// is therefore acted on and disarms it, and the second falls through to the log as "timer 2".
TEST(OneShotWithoutAHost, KeepsItsCountOfTheOneTick) {
    OneShotPanel panel(nullptr, "");
    panel.grace.start(5000);
    EXPECT_TRUE(panel.grace.armed());
    EXPECT_EQ(panel.callback(kit::timerData(kGraceTimer), TIMER), nullptr);
    EXPECT_EQ(panel.callback(kit::timerData(kGraceTimer), TIMER), nullptr);
    EXPECT_EQ(panel.log, (Texts{"grace", "timer 2"}));
    EXPECT_FALSE(panel.grace.armed());
}

}  // namespace
}  // namespace vorn::test
