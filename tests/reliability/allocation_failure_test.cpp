// Allocation failure: for every N, the Nth allocation that the libraries make
// during one step fails (the string library's, the framework's and the
// panel's alike, through the program's own allocation functions). Whatever N
// is, nothing crashes, nothing leaks, no exception leaves the library, the
// factory gives null or a working panel, the failed event ends where it
// failed with every borrowed reply handed back, and the panel then serves the
// next event as if nothing had happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "korvel_bay.h"
#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"

namespace vorn::test {
namespace {

using test::operator<<;

using allocation::FailureWindow;
using allocation::HostTurn;
using allocation::liveBlocks;
using allocation::moduleOf;

// The test host, whose own allocations inside a window are never failed:
// failing them would be a host throwing into the library, which no host does.
class FailureHost : public TestHost {
  public:
    const char* call(const char* text, int code) override {
        const HostTurn turn;
        return TestHost::call(text, code);
    }
};

// Where the failed allocations were, over the whole program.
struct Tally {
    std::map<std::string, std::uint64_t> failedIn;  // module -> points
    std::uint64_t points = 0;
};

Tally& tally() {
    static Tally t;
    return t;
}

void countPoint(const allocation::WindowResult& window) {
    ++tally().points;
    ++tally().failedIn[moduleOf(window.failedCaller)];
}

bool isPrefix(const Texts& part, const Texts& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// ---------------------------------------------------------------------------
// Panels on the test host.

enum class Subject { korvel, alarmPanel };

// One event as the host delivers it: built before the window opens, since
// the record and its parsed command are the host's.
struct Event {
    enum Kind { button, revertive, timer, query } kind;
    std::string a;  // panel, revertive text or query text
    std::string b;  // control id
    std::string c;  // control command
    int device = 0;
    int index = 0;
};

Event buttonEvent(const char* panel, const char* id, const char* command) {
    return Event{Event::button, panel, id, command};
}
Event revertiveEvent(int device, int index, const std::string& text) {
    Event event{Event::revertive, text, "", ""};
    event.device = device;
    event.index = index;
    return event;
}
Event timerEvent(int id) {
    Event event{Event::timer, "", "", ""};
    event.device = id;
    return event;
}
Event queryEvent(const std::string& text) {
    return Event{Event::query, text, "", ""};
}

// The host's record of an event, and the callback that delivers it.
class Delivery {
  public:
    explicit Delivery(const Event& event)
        : event_(event),
          button_(event.a, event.b, event.c),
          revertive_(event.device, event.index, event.a) {}

    char* deliverTo(vorn_client_callback* panel) {
        switch (event_.kind) {
            case Event::button:
                return panel->callback(button_.record(), BUTTON);
            case Event::revertive:
                return panel->callback(revertive_.data(), REVERTIVE);
            case Event::timer:
                return panel->callback(kit::timerData(event_.device), TIMER);
            case Event::query:
            default:
                return panel->callback(const_cast<char*>(event_.a.c_str()), PARENT_QUERY);
        }
    }

  private:
    Event event_;
    ButtonEventRecord button_;
    RevertiveEventRecord revertive_;
};

// What one step gave: the commands sent and the callback's answer.
struct Outcome {
    Texts commands;
    std::optional<std::string> answer;
    bool threw = false;
    bool built = true;  // the factory gave a panel
};

const char* const kLongFolder = "facility/studios/CAR bay 3/monitoring";

void configureLongBay(TestHost& host) {
    configureBay(host);
    host.reply(std::string("PS '1' '") + kLongFolder + "/Korvel.vorn_ui'", "");
    // Long texts move every step past the inline buffers onto the heap.
    host.reply("RN 12 0 6", "0000000000000000000000000007,0000000000000000000000000009");
}

void configureAlarms(TestHost& host) {
    host.reply("XI '1' 'alm_'", "alm_1,alm_2,alm_the_control_with_the_longest_name");
    host.reply("TG '1' 'alm_1' 'value'", "value=1");
    host.reply("TG '1' 'alm_2' 'value'", "value=7");
    // A reply for another property: the mismatch goes to the debug output.
    host.reply("TG '1' 'alm_the_control_with_the_longest_name' 'value'", "Value=3");
    host.defaultReply = "ok";
}

// Builds the subject on `host`; null when the factory gives none.
vorn_client_callback* build(Subject subject, TestHost& host, const char* folder) {
    if (subject == Subject::korvel) {
        return korvelLibrary().factory()(&host, folder);
    }
    vorn_client_callback* panel = createPanel<TestPanel>(&host, folder);
    if (panel != nullptr) {
        static_cast<TestPanel*>(panel)->switchAlarmGroupHandling(true);
    }
    return panel;
}

enum class Phase { factory, event, teardown };

struct PanelStep {
    const char* name;
    Subject subject;
    Phase phase;
    Event event;  // the step under test, for Phase::event
    // Delivered after the step, with no failure, to show the panel still works.
    Event next;
    // False for a step that must need no memory, and so cannot fail.
    bool allocates = true;
};

// What one run of a step gave.
struct StepRun {
    allocation::WindowResult window{};
    Outcome step;
    Outcome next;
    Texts teardown;
};

// Delivers `event` to `panel`, with the failAt-th allocation failed; the
// window's result goes to `window` when it is not null.
Outcome deliver(FailureHost& host, vorn_client_callback* panel, const Event& event,
                std::uint64_t failAt, allocation::WindowResult* window) {
    Outcome outcome;
    Delivery delivery(event);
    char* block = nullptr;
    {
        const FailureWindow failure(failAt);
        try {
            block = delivery.deliverTo(panel);
        } catch (...) {
            outcome.threw = true;
        }
        if (window != nullptr) {
            *window = failure.result();
        }
    }
    host.settle();
    outcome.commands = host.takeCommands();
    if (block != nullptr) {
        outcome.answer = std::string(block);
        panel->callback(block, RELEASE_TEXT);
    }
    return outcome;
}

void runOnHost(const PanelStep& s, std::uint64_t failAt, FailureHost& host, StepRun& run) {
    vorn_client_callback* panel = nullptr;
    {
        const FailureWindow failure(s.phase == Phase::factory ? failAt : 0);
        try {
            panel = build(s.subject, host, kLongFolder);
        } catch (...) {
            run.step.threw = true;
        }
        if (s.phase == Phase::factory) {
            run.window = failure.result();
        }
    }
    host.settle();
    const Texts startUp = host.takeCommands();
    if (s.phase == Phase::factory) {
        run.step.commands = startUp;
        run.step.built = panel != nullptr;
    }
    if (panel == nullptr) {
        return;
    }
    if (s.phase == Phase::event) {
        run.step = deliver(host, panel, s.event, failAt, &run.window);
    }
    run.next = deliver(host, panel, s.next, 0, nullptr);
    {
        const FailureWindow failure(s.phase == Phase::teardown ? failAt : 0);
        delete panel;
        if (s.phase == Phase::teardown) {
            run.window = failure.result();
        }
    }
    host.settle();
    run.teardown = host.takeCommands();
}

// One run of a step with its failAt-th allocation failed (0: none): the
// panel is built, the step runs inside the window, the next event follows,
// the panel is destroyed; afterwards every block is back.
StepRun runStep(const PanelStep& s, std::uint64_t failAt) {
    korvelLibrary();  // loaded once, outside any window, and kept
    StepRun run;
    const std::size_t blocksBefore = liveBlocks();
    {
        FailureHost host;
        if (s.subject == Subject::korvel) {
            configureLongBay(host);
        } else {
            configureAlarms(host);
        }
        runOnHost(s, failAt, host, run);
        EXPECT_EQ(host.violations(), Texts{}) << s.name << ", allocation " << failAt << " failed";
    }
    // What the run's record holds is all that may be left: a copy of it
    // takes exactly as many blocks.
    const std::size_t blocksAfter = liveBlocks();
    const StepRun copy = run;
    const std::size_t recorded = liveBlocks() - blocksAfter;
    EXPECT_EQ(blocksAfter - recorded, blocksBefore)
        << s.name << ": leak with allocation " << failAt << " failed";
    return run;
}

class PanelAllocationFailure : public ::testing::TestWithParam<PanelStep> {};

TEST_P(PanelAllocationFailure, EveryFailurePointIsSurvived) {
    const PanelStep& s = GetParam();
    const StepRun reference = runStep(s, 0);
    ASSERT_FALSE(reference.step.threw);
    ASSERT_TRUE(reference.step.built);
    const std::uint64_t allocations = reference.window.counted;

    std::uint64_t points = 0;
    for (std::uint64_t n = 1;; ++n) {
        const StepRun run = runStep(s, n);
        if (!run.window.failed) {
            EXPECT_EQ(n, allocations + 1) << "the allocations of " << s.name << " changed";
            break;
        }
        ++points;
        countPoint(run.window);
        EXPECT_FALSE(run.step.threw) << "an exception left the library, allocation " << n;
        if (s.phase == Phase::factory && !run.step.built) {
            // Null: once the panel has sent anything, "AS" has followed.
            EXPECT_TRUE(run.step.commands.empty() || run.step.commands.back() == "AS")
                << "allocation " << n;
            continue;
        }
        if (s.phase == Phase::factory) {
            EXPECT_EQ(run.step.commands, reference.step.commands) << "allocation " << n;
        } else if (s.phase == Phase::event) {
            // The event ends where it failed; an answer is whole or none.
            EXPECT_TRUE(isPrefix(run.step.commands, reference.step.commands)) << n;
            EXPECT_TRUE(!run.step.answer || run.step.answer == reference.step.answer) << n;
        }
        EXPECT_FALSE(run.next.threw);
        EXPECT_EQ(run.next.commands, reference.next.commands) << "after allocation " << n;
        EXPECT_EQ(run.next.answer, reference.next.answer) << "after allocation " << n;
        if (s.phase != Phase::teardown) {
            EXPECT_EQ(run.teardown, reference.teardown) << "after allocation " << n;
        }
    }
    EXPECT_EQ(points, allocations);
    if (s.allocates) {
        EXPECT_GT(allocations, 0u) << "the step makes no allocation to fail";
    } else {
        EXPECT_EQ(allocations, 0u);
    }
    std::printf("[ alloc    ] %-34s %3llu failure points\n", s.name,
                static_cast<unsigned long long>(points));
}

const std::string kLongText(300, 'S');

INSTANTIATE_TEST_SUITE_P(
    Korvel, PanelAllocationFailure,
    ::testing::Values(
        PanelStep{
            "factory", Subject::korvel, Phase::factory, {}, buttonEvent("1", "Sources", "index=5")},
        PanelStep{"source pick", Subject::korvel, Phase::event,
                  buttonEvent("1", "Sources", "index=6"), buttonEvent("1", "Sources", "index=6")},
        PanelStep{"button with long texts", Subject::korvel, Phase::event,
                  buttonEvent("1", "Sources_and_a_long_control_id", "index=000000000000000005"),
                  buttonEvent("1", "Sources", "index=5")},
        PanelStep{"revertive with a long text", Subject::korvel, Phase::event,
                  revertiveEvent(13, 40, kLongText + " it's"), revertiveEvent(14, 41, kLongText)},
        PanelStep{"parent query", Subject::korvel, Phase::event, queryEvent("_events"),
                  queryEvent("_events")},
        PanelStep{"parent query with a long text", Subject::korvel, Phase::event,
                  queryEvent("_events.and.a.long.dotted.query=" + kLongText),
                  queryEvent("_events")},
        // Teardown runs in the destructor, where a failure could not be
        // reported: it needs no memory at all. Nor do toggles and timer ticks.
        PanelStep{"teardown",
                  Subject::korvel,
                  Phase::teardown,
                  {},
                  buttonEvent("1", "Sources", "index=5"),
                  false},
        PanelStep{"toggle", Subject::korvel, Phase::event, buttonEvent("1", "WFM_Mon", "press"),
                  timerEvent(1), false},
        PanelStep{"timer", Subject::korvel, Phase::event, timerEvent(1), timerEvent(7), false}));

INSTANTIATE_TEST_SUITE_P(
    AlarmGroup, PanelAllocationFailure,
    ::testing::Values(
        PanelStep{"alarm panel factory",
                  Subject::alarmPanel,
                  Phase::factory,
                  {},
                  buttonEvent("1", "AckAll", "x")},
        PanelStep{"AckAll", Subject::alarmPanel, Phase::event, buttonEvent("1", "AckAll", "x"),
                  buttonEvent("1", "AckAll", "x")},
        PanelStep{"ActionAll ack", Subject::alarmPanel, Phase::event,
                  buttonEvent("2", "ActionAll", "alarm=ack"), buttonEvent("1", "AckAll", "x")},
        PanelStep{"ActionAll with a level", Subject::alarmPanel, Phase::event,
                  buttonEvent("1", "ActionAll", "alarm=2"),
                  buttonEvent("1", "ActionAll", "alarm=2")},
        PanelStep{"ActionAll with a long action", Subject::alarmPanel, Phase::event,
                  buttonEvent("1", "ActionAll", "alarm=an action text past the inline room"),
                  buttonEvent("1", "AckAll", "x")}));

// ---------------------------------------------------------------------------
// The string library on its own: an operation whose allocation fails throws
// std::bad_alloc in the caller and leaves what it writes unchanged.

struct StringStep {
    const char* name;
    const char* target;  // the text the operation writes
    const char* list;    // the list it may write, items separated by '|'
    const char* x;
    const char* y;
    void (*operation)(vorn_string& target, vorn_stringlist& list, const vorn_string& x,
                      const vorn_string& y);
    const char* expected;  // target, '#', then the list joined with '|'
};

std::string observed(const vorn_string& target, const vorn_stringlist& list) {
    return std::string(static_cast<const char*>(target)) + "#" +
           static_cast<const char*>(list.toString('|'));
}

class StringAllocationFailure : public ::testing::TestWithParam<StringStep> {};

TEST_P(StringAllocationFailure, FailsWholeOrNotAtAll) {
    const StringStep& s = GetParam();
    const std::string before = std::string(s.target) + "#" + s.list;
    std::uint64_t points = 0;
    for (std::uint64_t n = 1;; ++n) {
        const std::size_t blocksBefore = liveBlocks();
        bool threw = false;
        allocation::WindowResult window{};
        {
            vorn_string target(s.target);
            vorn_stringlist list(vorn_string(s.list), '|');
            const vorn_string x(s.x);
            const vorn_string y(s.y);
            {
                const FailureWindow failure(n);
                try {
                    s.operation(target, list, x, y);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                window = failure.result();
            }
            EXPECT_EQ(observed(target, list), threw ? before : std::string(s.expected))
                << s.name << ", allocation " << n;
        }
        EXPECT_EQ(liveBlocks(), blocksBefore)
            << s.name << ": leak with allocation " << n << " failed";
        EXPECT_EQ(threw, window.failed) << s.name << ", allocation " << n;
        if (!window.failed) {
            break;
        }
        ++points;
        countPoint(window);
    }
    EXPECT_GT(points, 0u) << s.name << " makes no allocation to fail";
    std::printf("[ alloc    ] %-34s %3llu failure points\n", s.name,
                static_cast<unsigned long long>(points));
}

const char* const kLong = "a text well past the inline capacity of a string";

INSTANTIATE_TEST_SUITE_P(
    VornString, StringAllocationFailure,
    ::testing::Values(
        StringStep{"assign", "short", "", kLong, "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       t = x;
                   },
                   "a text well past the inline capacity of a string#"},
        StringStep{"copy", "short", "", kLong, "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       t = vorn_string(x);
                   },
                   "a text well past the inline capacity of a string#"},
        StringStep{"join", "", "", "left and its long part, ", "right and its long part",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x,
                      const vorn_string& y) { t = x + y + " and a literal"; },
                   "left and its long part, right and its long part and a literal#"},
        StringStep{"append", "twenty characters...", "", "and thirty more characters....", "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       t += x;
                   },
                   "twenty characters...and thirty more characters....#"},
        StringStep{"arg", "", "", "%1 and %2, then %1 again", "a long argument text",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x,
                      const vorn_string& y) { t = x.arg(y); },
                   "a long argument text and %2, then a long argument text again#"},
        StringStep{"arg with a number", "", "", "RN %1 and the rest of a long command", "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       t = x.arg(-361, '0', 30, 10);
                   },
                   "RN 00000000000000000000000000-361 and the rest of a long command#"},
        StringStep{"split", "unchanged", "", "a long left part of the text=and its long right part",
                   "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       vorn_string left("the left part keeps its text");
                       x.split('=', left, t);
                   },
                   "and its long right part#"},
        StringStep{"split into itself", "a long left part of the text,and its right part", "", "",
                   "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string&, const vorn_string&) {
                       vorn_string right("the right part keeps its text");
                       t.split(',', t, right);
                   },
                   "a long left part of the text#"},
        StringStep{"list of pieces", "", "", "alm_1,alm_2,alm_the_control_with_a_long_name", "",
                   [](vorn_string& t, vorn_stringlist&, const vorn_string& x, const vorn_string&) {
                       t = vorn_stringlist(x, ',').toString('\n');
                   },
                   "alm_1\nalm_2\nalm_the_control_with_a_long_name#"},
        StringStep{"list append", "", "one|two|three|four", kLong, "",
                   [](vorn_string&, vorn_stringlist& l, const vorn_string& x, const vorn_string&) {
                       l << x;
                   },
                   "#one|two|three|four|a text well past the inline capacity of a string"},
        StringStep{"list copy", "", "one|a text well past the inline capacity of a string", "", "",
                   [](vorn_string&, vorn_stringlist& l, const vorn_string&, const vorn_string&) {
                       l = vorn_stringlist(l);
                   },
                   "#one|a text well past the inline capacity of a string"}));

// Every failure point, and the modules it was in: both libraries must be
// among them, or the hook did not reach inside them.
class FailurePointSummary : public ::testing::Environment {
  public:
    void TearDown() override {
        std::printf("[ alloc    ] %llu failure points survived:",
                    static_cast<unsigned long long>(tally().points));
        for (const auto& [module, points] : tally().failedIn) {
            std::printf(" %llu in %s;", static_cast<unsigned long long>(points), module.c_str());
        }
        std::printf("\n");
        if (::testing::GTEST_FLAG(filter) == "*") {
            EXPECT_GT(tally().failedIn[PanelLibrary::fileName("Korvel")], 0u);
            EXPECT_GT(tally().failedIn["libvorn_string.so"], 0u);
        }
    }
};

[[maybe_unused]] ::testing::Environment* const summary =
    ::testing::AddGlobalTestEnvironment(new FailurePointSummary);

}  // namespace
}  // namespace vorn::test
