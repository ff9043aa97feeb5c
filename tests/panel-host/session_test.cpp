// The simulated host with a panel compiled into the test: the contract
// checks, what the host answers, and when it delivers revertives and ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/event_log.h"
#include "host/facility.h"
#include "host/session.h"
#include "host/trace.h"
#include "kit/numbers.h"
#include "kit/panel_allocations.h"
#include "kit/reply_ledger.h"
#include "memory_checker.h"
#include "script/script.h"
#include "script/script_writer.h"
#include "test_cases.h"
#include "time_limits.h"
#include "vorn/callback_reason.h"
#include "vorn/event_records.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

using test::Texts;

// What the panel in the test does; each step gets the host. A test owns it,
// and its panel finds it by the folder text it is built with (folder()), so
// that nothing of one test's panel outlives the test.
struct Behaviour {
    // May be left empty: InlinePanel::callback then answers every call with null, which is enough
    // for a test that only counts calls. What it returns goes back to the host as the panel's
    // answer, so outside a query it should be null.
    std::function<char*(PanelHost&, void* data, int reason)> callback;
    // Replaces the panel's own farewell. Left empty, the panel's destructor sends AS itself; once
    // set, even to a function that does nothing, no AS goes out unless this function sends it.
    std::function<void(PanelHost&)> destroy;
    // Each call into the panel, as its reason, and " nested" when it came
    // while the panel was inside a call to the host.
    Texts calls;

    // The address of this object as a decimal number, which of() turns back into a reference. The
    // object must therefore stay where it is, neither copied nor moved, for as long as a panel
    // built with this text lives.
    std::string folder() const { return std::to_string(reinterpret_cast<std::uintptr_t>(this)); }
    // The reverse of folder(). The number is cast straight back to a pointer with no check that a
    // Behaviour lies there, so a session using inlineFactory may only be loaded with the folder()
    // of a living Behaviour.
    static Behaviour& of(const char* folder) {
        return *reinterpret_cast<Behaviour*>(kit::wholeNumber<std::uintptr_t>(folder).value());
    }
};

// The host as the panel in the test reaches it: each call goes on to the
// session's host, and the panel knows while one is in progress.
class ForwardingHost : public PanelHost {
  public:
    // Takes the pointer the factory was given and keeps it as a reference, so a null host is not
    // allowed here.
    explicit ForwardingHost(PanelHost* host) : host_(*host) {}
    void reserved() override { host_.reserved(); }
    // Raises the flag just for the time the session's host works on the call. If the host calls
    // back into the panel before it answers, InlinePanel::callback sees the flag and marks that
    // call as nested.
    const char* call(const char* text, int code) override {
        inside_ = true;
        const char* reply = host_.call(text, code);
        inside_ = false;
        return reply;
    }
    bool inside() const { return inside_; }

  private:
    PanelHost& host_;
    bool inside_ = false;
};

// The panel every test here runs: it notes each call into it and leaves the doing to the Behaviour
// found through its folder text. One class so serves all the cases, and a case is no more than a
// pair of functions.
class InlinePanel : public vorn_client_callback {
  public:
    // Holds the behaviour by reference, so that the calls it notes can still be read by the test
    // after the host has destroyed the panel.
    InlinePanel(PanelHost* host, Behaviour& behaviour) : host_(host), behaviour_(behaviour) {}
    // Runs while host_ is still whole, since members go only after the destructor's body; that is
    // why the panel can still send commands from here.
    ~InlinePanel() override {
        if (behaviour_.destroy) {
            behaviour_.destroy(host_);
        } else {
            // AS has to be the last command of a panel. Sending it by default keeps the teardown
            // free of violations in tests that are about something else.
            host_.call("AS", COMMAND);
        }
    }
    char* callback(void* data, int reason) override {
        // Noted before the behaviour runs, so that the list is in the order in which calls begin.
        // A button call adds "2", a revertive "1", a timer "4"; a revertive that came during a
        // command would add "1 nested".
        behaviour_.calls.push_back(std::to_string(reason) + (host_.inside() ? " nested" : ""));
        return behaviour_.callback ? behaviour_.callback(host_, data, reason) : nullptr;
    }

  private:
    ForwardingHost host_;
    Behaviour& behaviour_;
};

// Given to Session as the way to make a panel. The folder text of event::Load arrives here
// unchanged and picks the Behaviour; the new panel then belongs to the session that asked for it.
vorn_client_callback* inlineFactory(PanelHost* host, const char* folder) {
    return new InlinePanel(host, Behaviour::of(folder));
}

// A command sent from inside the panel.
const char* send(PanelHost& host, const char* text) {
    // Gives the reply back as the host gave it, null included, and hands nothing back. Where the
    // command's reply is owed to the host, the caller must pass it on with RELEASE.
    return host.call(text, COMMAND);
}

// What a case's panel keeps from one call to the next; the blocks it kept
// go with it.
struct Kept {
    // Points into memory the host lends for one callback only. It is kept past that callback on
    // purpose, for the case that reads it too late, and is never freed here.
    const RevertiveRecord* record = nullptr;
    // Not freed by the destructor: a case either frees it itself, gives it to the host, or also
    // lists it in `blocks`.
    char* answer = nullptr;
    std::vector<char*> blocks;  // handed back, and not freed by the panel
    // Volatile, so that the compiler has to carry out the store, and with it the read of the
    // record that the guarded memory is meant to catch.
    volatile char read = 0;     // what it read of the record

    // Needed by name, because declaring the copy constructor below takes the implicit default one
    // away. Copies are forbidden since two of them would free the same blocks.
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    // Frees what is in `blocks` and nothing else. A block must be listed once only, and not at all
    // if the panel's behaviour has freed it.
    ~Kept() {
        for (char* block : blocks) {
            delete[] block;
        }
    }
};

// The small world the expected replies are built on. Source 7 of router 13 is the only one with a
// name, so a route of 7 reads "VT 1" in a revertive while a route of 8 reads "8". Destinations 40,
// 41 and 50 start on 1, 2 and 3. Four controls are declared in all, three on panel 1 and one on
// panel 2; tests count on these numbers.
Facility bayFacility() {
    std::istringstream in(
        "instance A 5\n"
        "instance B 6 9\n"
        "name 1 0 1 \"7,9\"\n"
        "router 13\n"
        "source 13 7 \"VT 1\"\n"
        "crosspoint 13 40 1\n"
        "crosspoint 13 41 2\n"
        "crosspoint 13 50 3\n"
        "control 1 alm_1 value=3\n"
        "control 1 alm_2 value=0 alarm=ack\n"
        "control 1 other\n"
        "control 2 alm_9\n");
    return readFacility(in, "bay");
}

// A session over the bay facility whose panel is not built until a test delivers event::Load. That
// leaves time to set `panel.callback` and `panel.destroy` first; a test that needs other session
// options makes a second Session from the same members.
class HostedInline : public ::testing::Test {
  protected:
    // Members are initialized in the order they are declared, so the facility has been read and
    // the trace made by the time the session receives them, though only the last two are named
    // here.
    HostedInline()
        : trace(stdout, stderr, TraceStyle::none), session(inlineFactory, facility, trace) {}
    // Takes down a panel the test left standing while the test's members still exist. It is
    // delivered as well after tests that sent their own Destroy; violations it might add come too
    // late for any test to see.
    ~HostedInline() override { session.deliver(event::Destroy{}); }

    // Builds the panel and runs `step` as its button handler once.
    void pressWith(std::function<void(PanelHost&)> step) {
        // Takes its own copy of the step, because the handler is called through `panel` after this
        // function's parameter is gone.
        panel.callback = [step](PanelHost& host, void*, int reason) -> char* {
            if (reason == BUTTON) {
                step(host);
            }
            return nullptr;
        };
        // On failure this assertion leaves pressWith only, and the calling test goes on. No button
        // is pressed then, so the test's own checks of replies or violations run on an unbuilt
        // panel.
        ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
        session.deliver(event::Button::plain("1", "x", ""));
    }
    // The texts of all violations since the session began, in order. Nothing is cleared between
    // events, so a later violation stands behind the earlier ones, at index 1 and on.
    Texts violations() { return textsOf(session.host().violations()); }

    // Declared before the session and so destroyed after it. The panel holds a reference to this
    // object and uses it up to its own destructor.
    Behaviour panel;
    Kept kept;  // the session's panel is gone before it goes
    Facility facility = bayFacility();
    Trace trace;
    // Must stay the last member: it is destroyed first, while the trace, the facility, the kept
    // blocks and the behaviour it works with are all still there.
    Session session;
};

// One button handler and the violations it must cause. An empty list is a claim too: the handler
// must cause none.
struct HandBackCase {
    const char* name;
    std::function<void(PanelHost&)> step;
    std::vector<std::string> violations;  // a part of each violation, in order
};

// The fixture already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class HandBacks : public HostedInline, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBacks, AreCheckedByTheEndOfEachCall) {
    pressWith(GetParam().step);
    const Texts seen = violations();
    // The exact count is asserted before the loop: an extra or absent violation fails here, and
    // the loop may then index both lists together.
    ASSERT_EQ(seen.size(), GetParam().violations.size()) << ::testing::PrintToString(seen);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NE(seen[i].find(GetParam().violations[i]), std::string::npos) << seen[i];
    }
}

// What is owed depends on the command and on the reply. A null reply to SD owes nothing, while a
// null reply to RN must be handed back as null; a reply to PS must not be handed back at all. The
// pairs of rows, one handing back and one keeping, hold both sides of each rule.
INSTANTIATE_TEST_SUITE_P(
    Table, HandBacks,
    ::testing::Values(
        HandBackCase{"an instance reply handed back",
                     [](PanelHost& h) { h.call(send(h, "SD 'A'"), RELEASE); },
                     {}},
        HandBackCase{"an instance reply kept",
                     [](PanelHost& h) { send(h, "SD 'A'"); },
                     {"the reply to \"SD 'A'\" was not handed back by the end of the call"}},
        HandBackCase{"a null instance reply, nothing to hand back",
                     [](PanelHost& h) { send(h, "SD 'unknown'"); },
                     {}},
        HandBackCase{"control list and text replies handed back",
                     [](PanelHost& h) {
                         h.call(send(h, "XI '1' 'alm_'"), RELEASE);
                         h.call(send(h, "TG '1' 'alm_1' 'value'"), RELEASE);
                     },
                     {}},
        HandBackCase{"a null name reply handed back",
                     [](PanelHost& h) { h.call(send(h, "RN 1 0 2"), RELEASE); },
                     {}},
        HandBackCase{"a null name reply kept",
                     [](PanelHost& h) { send(h, "RN 1 0 2"); },
                     {"the null reply to \"RN 1 0 2\" was not handed back"}},
        HandBackCase{"a name reply handed back twice",
                     [](PanelHost& h) {
                         // Kept in a variable so that the very same pointer goes back twice. The
                         // host knows a reply by where it lies, not by its characters.
                         const char* reply = send(h, "RN 1 0 1");
                         h.call(reply, RELEASE);
                         h.call(reply, RELEASE);
                     },
                     {"the reply to \"RN 1 0 1\" was handed back twice"}},
        HandBackCase{"a layout reply handed back",
                     [](PanelHost& h) { h.call(send(h, "PS '1' 'x.vorn_ui'"), RELEASE); },
                     {"the reply to \"PS '1' 'x.vorn_ui'\" was handed back; replies to PS are "
                      "never handed back"}},
        HandBackCase{"a null hand-back with no name query",
                     [](PanelHost& h) { h.call(nullptr, RELEASE); },
                     {"a null reply was handed back, but no name query (RN) got one"}},
        HandBackCase{"a text the host never gave",
                     [](PanelHost& h) {
                         // Static storage gives the text an address that stays valid for the whole
                         // run and that cannot be one of the host's replies.
                         static const char stray[] = "stray";
                         h.call(stray, RELEASE);
                     },
                     {"that the host never handed out was handed back"}},
        HandBackCase{"another code",
                     [](PanelHost& h) { h.call("AS", 3); },
                     {"call with code 3 (text \"AS\")"}},
        HandBackCase{"a null command",
                     [](PanelHost& h) { h.call(nullptr, COMMAND); },
                     {"a command with a null text"}}));

TEST_F(HostedInline, AReplyHandedBackInALaterCallIsLateAndNotAStrayText) {
    // Hides the fixture's member of the same name. It lives in the test's body, so the pointer
    // from the button call is still at hand in the timer call.
    const char* kept = nullptr;
    panel.callback = [&kept](PanelHost& h, void*, int reason) -> char* {
        if (reason == BUTTON) {
            kept = send(h, "SD 'A'");
        } else if (reason == TIMER) {
            // By now the button call has ended. The host must still know the pointer as its own
            // reply to SD and call it late, instead of reporting a text it never handed out.
            h.call(kept, RELEASE);
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    session.deliver(event::Timer{1});
    // Two for one mistake: the first is told when the button call ends with the reply still out,
    // the second when the reply comes back during the timer call.
    ASSERT_EQ(violations().size(), 2u);
    EXPECT_NE(violations()[1].find("was handed back after the call in which the host gave it had "
                                   "ended"),
              std::string::npos)
        << violations()[1];
}

TEST_F(HostedInline, AnswersFromTheFacility) {
    std::vector<std::string> replies;
    pressWith([&replies](PanelHost& h) {
        for (const char* command :
             {"SD 'A'", "SD 'B'", "SD 'C'", "RN 1 0 1", "XI '1' 'alm_'", "XI '1' ''", "XI '3' ''",
              "TG '1' 'alm_2' 'alarm'", "TG '1' 'alm_2' 'all'", "TG '1' 'alm_2' 'nothing'",
              "TG '1' 'nothing' 'value'", "PS '1' 'x.vorn_ui'"}) {
            const char* reply = send(h, command);
            // Turns a null reply into a word, so that the list below can tell it from an empty
            // text: the XI for panel 3 gives "", the SD for 'C' gives null.
            replies.push_back(reply == nullptr ? "null" : reply);
            // Asks the ledger's own rule whether this reply is owed, given the command and whether
            // the reply is null. The check for no violations at the end thus also shows that the
            // rule and the session's checks agree for these commands.
            if (owesHandBack(kit::handBackOf(command), reply != nullptr)) {
                h.call(reply, RELEASE);
            }
        }
    });
    // In the order of the commands above. An XI with an empty prefix lists every control of its
    // panel, joined by commas; TG with 'all' gives each property as name=value, and one property
    // alone comes in the same form, as "alarm=ack" shows.
    EXPECT_EQ(replies, (Texts{"5", "6 9", "null", "7,9", "alm_1,alm_2", "alm_1,alm_2,other", "",
                              "alarm=ack", "value=0,alarm=ack", "null", "null", ""}));
    EXPECT_EQ(violations(), Texts{});
}

TEST_F(HostedInline, KeepsWhatTextPutSetsAndCountsUnreadCommandsAsViolations) {
    pressWith([](PanelHost& h) {
        // Overwrites the value=3 the facility declares; the property read back below must be the
        // new 4.
        send(h, "TP 'value=4' '1' 'alm_1'");
        // No control 'fresh' is declared, so this makes one. It joins the end of the list, behind
        // the four of the facility.
        send(h, "TP 'text=new' '1' 'fresh'");
        h.call(send(h, "TG '1' 'alm_1' 'value'"), RELEASE);
        h.call(send(h, "XI '1' 'fr'"), RELEASE);
        // Two ways to be unreadable: a command word the host does not know, and a known one whose
        // quoted argument never ends. Each must be listed as unread and also counted as a
        // violation with its own reason.
        send(h, "ZZ 1");
        send(h, "TP 'broken");
    });
    const auto& controls = session.host().state().controls();
    // Four declared controls and the one made by TP. The size is asserted because the lines after
    // it index up to 4.
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[0].properties[0].second, "4");
    EXPECT_EQ(controls[4].id, "fresh");
    // Tells a control that only a command brought into being from one the facility file names.
    EXPECT_FALSE(controls[4].declared);
    EXPECT_EQ(textsOf(session.host().unreadCommands()), (Texts{"ZZ 1", "TP 'broken"}));
    EXPECT_EQ(violations(),
              (Texts{"the host could not read the command \"ZZ 1\" (unknown: no command ZZ)",
                     "the host could not read the command \"TP 'broken\" (malformed: a quoted "
                     "argument is not closed)"}));
}

// The order of commands matters throughout. Revertives wait until the button call has returned,
// yet each carries the text as it was when its command was sent.
TEST_F(HostedInline, DeliversRevertivesAfterTheCallbackReturnsAndOnlyForRegisteredDestinations) {
    std::vector<std::string> revertives;
    panel.callback = [&revertives](PanelHost& h, void* data, int reason) -> char* {
        if (reason == BUTTON) {
            // Registers destinations 40 to 41 of router 13. Destination 50 stays outside until the
            // 'ADD' below.
            send(h, "RR 13 40 41");
            send(h, "RC 13 7 40 ',' 0");  // registered: a revertive with the source's name
            send(h, "RC 13 8 50 ',' 0");  // not registered: none
            // A poll needs no registration. It reports 40, 41 and 50 as they stand at this moment,
            // so 50 reads 8, the route made just before, although that route brought no revertive
            // itself.
            send(h, "RP 13 0 100");       // every crosspoint in the range
            // With 'ADD' the range joins the earlier one; the next route to 50 therefore brings
            // "13 50 4".
            send(h, "RR 13 50 50 'ADD'");
            send(h, "RC 13 4 50 ',' 0");
            send(h, "RR 13 41 41");  // replaces the earlier ranges
            // Destination 40 is no longer registered, so nothing comes of this. It does change the
            // route, and the two earlier revertives for 40 must still read "VT 1".
            send(h, "RC 13 4 40 ',' 0");
            send(h, "RC 99 1 1 ',' 0");  // no such router
        } else if (reason == REVERTIVE) {
            const auto* record = static_cast<const RevertiveRecord*>(data);
            // Copied into a string at once, because the record is lent for this callback only.
            revertives.push_back(std::to_string(record->device) + " " +
                                 std::to_string(record->index) + " " + record->text);
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    // One from the first RC, three from the poll, one from the RC to 50 after the 'ADD'. The
    // routes to 50 before it, to 40 after the new registration and to router 99 give none.
    EXPECT_EQ(revertives, (Texts{"13 40 VT 1", "13 40 VT 1", "13 41 2", "13 50 8", "13 50 4"}));
    // The button call, then five revertive calls, none marked " nested": the host waited for the
    // callback to return before it delivered any.
    EXPECT_EQ(panel.calls, (Texts{"2", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(violations(), Texts{});
}

TEST_F(HostedInline, RoutesFromOutsideAsTheRouterWouldAndPollsSeeThem) {
    std::vector<std::string> revertives;
    // Makes the one button do two jobs: the first press registers for destination 40, later
    // presses poll the router.
    bool registered = false;
    panel.callback = [&revertives, &registered](PanelHost& h, void* data, int reason) -> char* {
        if (reason == BUTTON) {
            send(h, registered ? "RP 13 0 100" : "RR 13 40 40");
            registered = true;
        } else if (reason == REVERTIVE) {
            const auto* record = static_cast<const RevertiveRecord*>(data);
            revertives.push_back(std::to_string(record->device) + " " +
                                 std::to_string(record->index) + " " + record->text);
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));  // registers for 40
    session.deliver(event::Route{13, 40, 7});             // registered: the revertive comes
    session.deliver(event::Route{13, 41, 8});             // not registered: none, but routed
    EXPECT_EQ(revertives, (Texts{"13 40 VT 1"}));
    session.deliver(event::Button::plain("1", "x", ""));
    // The list goes on from the first entry. The poll adds three, and "13 41 8" among them shows
    // that the unregistered route was made although it was not reported; 50 still has the 3 of the
    // facility.
    EXPECT_EQ(revertives, (Texts{"13 40 VT 1", "13 40 VT 1", "13 41 8", "13 50 3"}));
    EXPECT_EQ(violations(), Texts{});
}

// Event::Tick takes a length of time, not a time of day: steps of 99 and 101 ms bring the
// simulated clock to 200. No real time passes.
TEST_F(HostedInline, TicksTimersInTimeOrderAndFollowsRestartsAndStops) {
    std::vector<std::string> ticks;
    // Lets the callback read the simulated clock while the session is in the middle of its step,
    // so that each tick is noted with its own time and not with the end of the step.
    Session* hosted = &session;
    panel.callback = [&ticks, hosted](PanelHost& h, void* data, int reason) -> char* {
        if (reason == BUTTON) {
            send(h, "ET 1 100");
            send(h, "ET 2 30");
        } else if (reason == TIMER) {
            // For a timer the data argument is the id itself, carried in the pointer's bits. It
            // must be cast back and never followed.
            const auto id = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
            ticks.push_back(std::to_string(id) + "@" +
                            std::to_string(hosted->host().state().now()));
            // An ET without a period stops the timer. Sent from the tick at 90, it must keep timer
            // 2 from ticking at 120, which the second step would otherwise reach.
            if (id == 2 && hosted->host().state().now() == 90) {
                send(h, "ET 2");  // stopped
            }
            if (id == 1) {
                // The new period counts from the tick that sets it: 100 gives 150 and then 200.
                // The tick at 200 restarts it once more, for a time past this test's clock.
                send(h, "ET 1 50");  // restarted from its own tick
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    session.deliver(event::Tick{99});
    session.deliver(event::Tick{101});
    // Ticks at 30, 60 and 90 come from the first step, the rest from the second. The last falls
    // exactly on the end of its step and is still delivered.
    EXPECT_EQ(ticks, (Texts{"2@30", "2@60", "2@90", "1@100", "1@150", "1@200"}));
    EXPECT_EQ(session.host().state().now(), 200);
}

// The AS in the button handler closes the panel, and destroying it makes InlinePanel's destructor
// send its usual AS, which is then one too many.
TEST_F(HostedInline, AnAsFromACallbackClosesThePanelAndTheDestructorsAsIsTooMany) {
    panel.callback = [](PanelHost& h, void*, int reason) -> char* {
        if (reason == BUTTON) {
            send(h, "AS");
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    EXPECT_FALSE(session.alive());
    EXPECT_EQ(violations(), (Texts{"command \"AS\" after AS; AS must be the panel's last"}));
}

TEST_F(HostedInline, ATeardownWithoutAsIsAViolation) {
    // A set function that does nothing, not an empty one: with an empty one the destructor would
    // send AS and there would be no violation to find.
    panel.destroy = [](PanelHost&) {};
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Destroy{});
    EXPECT_EQ(violations(), (Texts{"the panel sent no AS at teardown"}));
}

// Breaks the two halves of the rule one at a time: first the right moment on the wrong thread,
// then the right thread at the wrong moment.
TEST_F(HostedInline, TakesCallsOnlyOnItsOwnThreadAndInsideItsCalls) {
    PanelHost* host = nullptr;
    panel.callback = [&host](PanelHost& h, void*, int reason) -> char* {
        if (reason == BUTTON) {
            // Points at the ForwardingHost inside the panel, so it may be used only while that
            // panel lives; no event in between takes the panel down.
            host = &h;
            std::thread worker([&h] { send(h, "TP 'text=worker' '1' 'other'"); });
            // Joined before the callback returns, so that the worker's call falls inside the
            // host's call and only its thread is wrong.
            worker.join();
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    // Kept, and called between the host's calls.
    send(*host, "TP 'text=between' '1' 'other'");
    session.deliver(event::Timer{1});
    const Texts seen = violations();
    ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
    const std::string rule =
        ", which the host does not carry out; the host takes calls only on its own thread, "
        "inside its calls into the panel";
    // Found at position 0, which makes this a test of how the text begins. The thread's name after
    // it differs from run to run, so the remainder is looked for separately.
    EXPECT_EQ(seen[0].rfind("the panel called the host from thread ", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find(", another thread than the host's: it sent \"TP 'text=worker' '1' "
                           "'other'\"" +
                           rule),
              std::string::npos)
        << seen[0];
    EXPECT_EQ(seen[1],
              "the panel called the host outside every call of the host's into it: it sent \"TP "
              "'text=between' '1' 'other'\"" +
                  rule);
    // Both commands would have set this property; that it has no value shows that neither was
    // carried out.
    EXPECT_EQ(session.host().state().property("1", "other", "text"), std::nullopt);
}

TEST_F(HostedInline, StopsATimerFloodAndSaysWhatTheTimersDid) {
    // Each ET takes a new id, so that it starts one more timer instead of restarting an old one.
    std::int32_t next = 1;
    panel.callback = [&next](PanelHost& h, void*, int reason) -> char* {
        // A new timer of 1 ms at the button and at every tick.
        if (reason == BUTTON || reason == TIMER) {
            // The number of timers doubles each millisecond: 1 tick at 1 ms, 2 at 2 ms, 4 at 3 ms,
            // which makes 1023 ticks by the end of 10 ms.
            send(h, ("ET " + std::to_string(next++) + " 1").c_str());
        }
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    session.deliver(event::Tick{1000});
    const Texts seen = violations();
    ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
    // The 1201 ticks are one more than 100 for each of the 12 milliseconds from 0 to 11. With 1023
    // ticks by 10 ms, the limit is passed partway through the 11th.
    EXPECT_EQ(seen[0].rfind("a timer flood: the panel's timers ticked 1201 times from 0 ms to 11 "
                            "ms of the simulated clock, more than 100 a millisecond; ",
                            0),
              0u)
        << seen[0];
    EXPECT_NE(seen[0].find(" started in those ticks; the host stops them all"), std::string::npos);
    EXPECT_TRUE(session.host().state().timers().empty());
    // Stopping the flood does not cut the step short: the clock still arrives at the full 1000 ms,
    // now with no timers left.
    EXPECT_EQ(session.host().state().now(), 1000);
}

// A step of the clock delivers at most kMostTicksOfATimer ticks of each
// timer and kMostTicksInAStep in all, and moves every timer's next tick
// past the clock: at those limits and one past them, and a step of two days.
struct TickCase {
    const char* name;
    int timers;               // of the period, started at once
    std::int32_t period;      // ms
    std::int64_t step;        // ms of the one tick
    int ticks;                // delivered
    std::int64_t nextTickAt;  // of the first timer, after the step
};

// Joins the hosted session with a table of steps; each row gets a fresh session whose clock starts
// at 0.
class TickSteps : public HostedInline, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickSteps, DeliverAtMostTheirTicksAndMoveEveryTimerPastTheClock) {
    const TickCase& c = GetParam();
    int ticks = 0;
    panel.callback = [&ticks, &c](PanelHost& h, void*, int reason) -> char* {
        // The reason is part of the loop's condition, so timers are started by the button alone. A
        // tick only falls through to the count below.
        for (int timer = 1; reason == BUTTON && timer <= c.timers; ++timer) {
            send(h, ("ET " + std::to_string(timer) + " " + std::to_string(c.period)).c_str());
        }
        ticks += reason == TIMER ? 1 : 0;
        return nullptr;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Button::plain("1", "x", ""));
    session.deliver(event::Tick{c.step});
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(session.host().state().now(), c.step);
    // The first timer's next tick lies past the clock even when ticks were dropped, so that
    // dropped ticks are not made up later.
    EXPECT_EQ(session.host().state().nextTickTime(), c.nextTickAt);
    // The next step ticks from there on, and floods nothing.
    ticks = 0;
    // In every row the step is a whole number of periods, so one more period brings the clock
    // exactly to the next tick. Each timer then ticks once, which gives as many ticks as there are
    // timers.
    session.deliver(event::Tick{c.period});
    EXPECT_EQ(ticks, c.timers);
    EXPECT_EQ(violations(), Texts{});
}

// The rows stand at a limit and one past it. With one tick too many due, the count stays the same
// but the next tick moves on by one; with an eleventh timer, the limit of the whole step holds the
// count. Two days at 1000 ms would be 172800 ticks, and the next one is still due at 172801000.
INSTANTIATE_TEST_SUITE_P(
    Table, TickSteps,
    ::testing::Values(TickCase{"a timer's most ticks", 1, 1, Session::kMostTicksOfATimer,
                               Session::kMostTicksOfATimer, Session::kMostTicksOfATimer + 1},
                      TickCase{"one tick past them", 1, 1, Session::kMostTicksOfATimer + 1,
                               Session::kMostTicksOfATimer, Session::kMostTicksOfATimer + 2},
                      TickCase{"the most ticks of a step", 10, 1, Session::kMostTicksOfATimer,
                               Session::kMostTicksInAStep, Session::kMostTicksOfATimer + 1},
                      TickCase{"one timer past them", 11, 1, Session::kMostTicksOfATimer,
                               Session::kMostTicksInAStep, Session::kMostTicksOfATimer + 1},
                      TickCase{"a step of two days", 1, 1000, 172800000,
                               Session::kMostTicksOfATimer, 172801000}));

struct BlockCase {
    const char* name;
    // `last` is the test's own variable, passed by reference: the block the case has given out and
    // may touch or give again. The test sets it to null when that block comes back.
    std::function<char*(int reason, char*& last)> callback;
    // Whether the two queries leave their answer blocks with the host after the call, or have them
    // handed back at once.
    bool hold;
    const char* violation;
};

class AnswerBlocks : public HostedInline, public ::testing::WithParamInterface<BlockCase> {};

// Makes an answer as the host expects one: allocated with new[] and ended by a NUL, so one byte
// longer than the text. Whoever gets it back must free it with delete[].
char* newBlock(const char* text) {
    char* block = new char[std::strlen(text) + 1];
    std::strcpy(block, text);
    return block;
}

// Two queries, a revertive and the teardown are delivered for every row. This gives a case a later
// call in which to misuse the first block, and a moment at which held blocks go back.
TEST_P(AnswerBlocks, AreCheckedUntilTheyAreHandedBack) {
    char* last = nullptr;
    const BlockCase& c = GetParam();
    panel.callback = [&last, &c](PanelHost&, void* data, int reason) -> char* {
        // Hand-backs are dealt with here for all the rows, so a row's function never sees
        // RELEASE_TEXT and need not free anything.
        if (reason == RELEASE_TEXT) {
            delete[] static_cast<char*>(data);
            if (data == last) {
                // Keeps a row from writing into, or giving again, a block that has just been
                // freed.
                last = nullptr;
            }
            return nullptr;
        }
        return c.callback(reason, last);
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Query{"q", c.hold});
    session.deliver(event::Query{"r", c.hold});
    session.deliver(event::Revertive{1, 1, ""});
    session.deliver(event::Destroy{});
    if (c.violation == nullptr) {
        EXPECT_EQ(violations(), Texts{});
    } else {
        // Asserted first, because the next line reads the first violation. Only that one is
        // compared; others may follow it.
        ASSERT_FALSE(violations().empty());
        EXPECT_NE(violations()[0].find(c.violation), std::string::npos) << violations()[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerBlocks,
    ::testing::Values(
        BlockCase{
            "answers held and handed back later",
            [](int reason, char*&) { return reason == PARENT_QUERY ? newBlock("a") : nullptr; },
            true, nullptr},
        BlockCase{
            "an empty block",
            [](int reason, char*&) { return reason == PARENT_QUERY ? newBlock("") : nullptr; },
            false, "the answer to \"q\" is an empty block; an empty answer must be null"},
        BlockCase{"a block changed while the host holds it",
                  [](int reason, char*& last) -> char* {
                      // Runs at the start of the next call, the query "r", while the host still
                      // holds the block given for "q". The new block made after it is left as it
                      // is until the call that follows.
                      if (last != nullptr) {
                          last[0] = 'z';
                      }
                      if (reason == PARENT_QUERY) {
                          last = newBlock("a");
                          return last;
                      }
                      return nullptr;
                  },
                  true, "the answer block to \"q\" changed before the host handed it back"},
        BlockCase{"the same block twice while the host holds it",
                  [](int reason, char*& last) -> char* {
                      if (reason == PARENT_QUERY) {
                          // Allocates for "q" only. At "r" the first block has not come back, so
                          // the same pointer is given a second time.
                          if (last == nullptr) {
                              last = newBlock("a");
                          }
                          return last;
                      }
                      return nullptr;
                  },
                  true, "the answer to \"r\" is a block that the host still holds"},
        BlockCase{"a text for a revertive",
                  [](int reason, char*&) -> char* {
                      // Static, so nothing is allocated or leaked; the violation is that a
                      // revertive call returned any text at all.
                      static char text[] = "x";
                      return reason == REVERTIVE ? text : nullptr;
                  },
                  false, "callback() with reason 1 returned a text block"}));

// What a panel does with host memory it was lent, in one button event.
struct TouchCase {
    const char* name;
    // Receives the Kept object as an argument because rows are built before any test runs and so
    // cannot capture one.
    std::function<char*(PanelHost&, Kept& kept, void* data, int reason)> callback;
    bool guardedOnly;       // a late read, which only guarded memory sees
    const char* violation;  // a part of it
};

// Does not use HostedInline: each case is run once for each mode of host memory, and the mode is
// fixed when a session is made.
class HostMemoryTouches : public ::testing::TestWithParam<TouchCase> {};

TEST_P(HostMemoryTouches, AreViolationsAndEndThePanelsPart) {
    std::vector<kit::MemoryMode> modes = {kit::MemoryMode::checked};
    // Guarded memory finds a touch through the fault it causes. A memory checker would report that
    // same fault as an error of its own, so the mode is left out under one.
    if (kit::HostMemory::guardingAvailable() && !test::underMemoryChecker()) {
        modes.push_back(kit::MemoryMode::guarded);
    } else if (GetParam().guardedOnly) {
        GTEST_SKIP() << "no guarded memory here, or a memory checker that reports its faults";
    }
    for (const kit::MemoryMode mode : modes) {
        if (GetParam().guardedOnly && mode != kit::MemoryMode::guarded) {
            continue;
        }
        // Made anew for each mode and declared before the session, so that it outlives the panel
        // that points into it.
        Kept kept;
        Behaviour panel;
        panel.callback = [&kept](PanelHost& host, void* data, int reason) {
            return GetParam().callback(host, kept, data, reason);
        };
        Facility facility = bayFacility();
        Trace trace(stdout, stderr, TraceStyle::none);
        SessionOptions options;
        options.memory = mode;
        Session session(inlineFactory, facility, trace, options);
        ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
        // The revertive comes first so that a case can keep its record; the button call that
        // follows is where every row does its damage.
        session.deliver(event::Revertive{13, 40, "VT 1"});
        session.deliver(event::Button::plain("1", "Sources", "index=5"));
        const Texts seen = textsOf(session.host().violations());
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen.front().find(GetParam().violation), std::string::npos) << seen.front();
        if (mode == kit::MemoryMode::guarded) {
            // The fault ended the call: the host destroyed the panel.
            EXPECT_FALSE(session.alive());
        }
        session.deliver(event::Destroy{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostMemoryTouches,
    ::testing::Values(
        TouchCase{"a write into a button record's control id",
                  [](PanelHost&, Kept&, void* data, int reason) -> char* {
                      if (reason == BUTTON) {
                          const auto* record = static_cast<const ButtonRecord*>(data);
                          // The record is handed over as const, so the cast stands for a panel
                          // that disregards this. The id is "Sources", and its first letter is
                          // changed.
                          const_cast<char*>(record->id)[0] = 's';
                      }
                      return nullptr;
                  },
                  false, "the panel wrote into the button record (byte "},
        TouchCase{"a write into a reply",
                  [](PanelHost& h, Kept&, void*, int reason) -> char* {
                      if (reason == BUTTON) {
                          char* reply = const_cast<char*>(send(h, "SD 'A'"));
                          // The reply is "5" and its NUL, two bytes, hence "byte 0 of 2" in the
                          // violation. In guarded memory the write itself faults, and the
                          // hand-back after it is not reached.
                          reply[0] = '6';
                          h.call(reply, RELEASE);
                      }
                      return nullptr;
                  },
                  false, "the panel wrote into the reply to \"SD 'A'\" (byte 0 of 2)"},
        TouchCase{"a read of a revertive record after its callback",
                  [](PanelHost&, Kept& kept, void* data, int reason) -> char* {
                      if (reason == REVERTIVE) {
                          kept.record = static_cast<const RevertiveRecord*>(data);
                      } else if (reason == BUTTON && kept.record != nullptr) {
                          // The revertive call is over, so the record is no longer the panel's to
                          // read. Its text "VT 1" takes 5 bytes with the NUL and begins at byte
                          // 16, which gives the "byte 16 of 21" of the violation.
                          kept.read = kept.record->text[0];
                      }
                      return nullptr;
                  },
                  true,
                  "the panel read the revertive record (byte 16 of 21, in its text) after the "
                  "call it was given for had ended (in callback() with reason 2; it had sent no "
                  "command in this call)"}));

// Answer blocks, where the panel's blocks are counted: what the host reads
// of them and gives back.
struct CountedCase {
    const char* name;
    std::function<char*(Kept& kept, int reason, void* data)> callback;
    bool hold;
    const char* violation;
};

// Rows here need to know which blocks the panel allocated and freed, so the test skips itself
// where allocations are not counted.
class CountedAnswerBlocks : public HostedInline,
                            public ::testing::WithParamInterface<CountedCase> {};

TEST_P(CountedAnswerBlocks, AreOnesThePanelAllocatedAndFreesAtTheirHandBack) {
    if (!kit::allocations::counting()) {
        GTEST_SKIP() << "the panel's blocks are not counted here";
    }
    const CountedCase& c = GetParam();
    // Passes on the fixture's `kept`, which lasts longer than the session, so that a row can
    // remember its block from the query to the revertive.
    panel.callback = [this, &c](PanelHost&, void* data, int reason) {
        return c.callback(kept, reason, data);
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    session.deliver(event::Query{"q", c.hold});
    // Gives the rows a call between the query and the teardown; the case that frees a held block
    // too early does so here.
    session.deliver(event::Revertive{1, 1, ""});
    session.deliver(event::Destroy{});
    ASSERT_FALSE(violations().empty());
    EXPECT_NE(violations()[0].find(c.violation), std::string::npos) << violations()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountedAnswerBlocks,
    ::testing::Values(
        CountedCase{"a block freed before it is given",
                    [](Kept&, int reason, void*) -> char* {
                        if (reason != PARENT_QUERY) {
                            return nullptr;
                        }
                        char* block = newBlock("a");
                        // Called through a volatile pointer so that the compiler cannot see that
                        // the block returned below has been freed, and has to carry out the call
                        // as written.
                        void (*volatile panelFrees)(char*) = [](char* b) { delete[] b; };
                        panelFrees(block);
                        return block;
                    },
                    false, "the answer to \"q\" is a block that the panel has freed already"},
        CountedCase{"a block without its NUL",
                    [](Kept&, int reason, void* data) -> char* {
                        if (reason == RELEASE_TEXT) {
                            delete[] static_cast<char*>(data);
                        }
                        if (reason != PARENT_QUERY) {
                            return nullptr;
                        }
                        // Exactly as long as its three letters, with no room for a NUL. The host
                        // must find the end from the block's counted size and not by reading on.
                        char* block = new char[3];
                        std::memcpy(block, "abc", 3);
                        return block;
                    },
                    false, "the answer block to \"q\" holds no NUL inside its 3 bytes"},
        CountedCase{"a held block freed before its hand-back",
                    [](Kept& kept, int reason, void*) -> char* {
                        if (reason == PARENT_QUERY) {
                            kept.answer = newBlock("a");
                            return kept.answer;
                        }
                        if (reason == REVERTIVE && kept.answer != nullptr) {
                            // The query was held, so the block still belongs to the host at this
                            // point. This row has no branch for RELEASE_TEXT, so the block is not
                            // freed a second time.
                            delete[] kept.answer;
                            kept.answer = nullptr;
                        }
                        return nullptr;
                    },
                    true,
                    "the panel freed the answer block to \"q\" before the host handed it back"},
        CountedCase{"the library's own text",
                    [](Kept&, int reason, void*) -> char* {
                        // The panel is compiled into the test program, so its static text lies in
                        // that program's memory, which is the name the violation gives.
                        static char text[] = "static";
                        return reason == PARENT_QUERY ? text : nullptr;
                    },
                    false, "the answer to \"q\" lies in the memory of panel_host_test"}));

// What the panel does with an answer block once it is back is its own: it
// may keep it for another answer (a pool), or free it later; the host takes
// neither as a violation, and names the block it keeps by its query.
TEST_F(HostedInline, LetsThePanelKeepABlockOnceItIsBackAndGiveItAgain) {
    if (!kit::allocations::counting()) {
        GTEST_SKIP() << "the panel's blocks are not counted here";
    }
    // A pool of one block: the answer to each query, back in the pool at
    // its hand-back, freed with the test.
    bool out = false;
    panel.callback = [this, &out](PanelHost&, void* data, int reason) -> char* {
        // A hand-back only marks the pool's block as free to use again; nothing is deleted here.
        if (reason == RELEASE_TEXT && data == kept.answer) {
            out = false;
        }
        // While the block is out the pool has nothing to give, and a null answer is better than a
        // block the host still holds, which would be a violation.
        if (reason != PARENT_QUERY || out) {
            return nullptr;
        }
        if (kept.answer == nullptr) {
            kept.answer = newBlock("a");
            // Listed once, when it is made, so that Kept frees it at the end of the test however
            // many answers it has served.
            kept.blocks.push_back(kept.answer);
        }
        out = true;
        return kept.answer;
    };
    ASSERT_TRUE(session.deliver(event::Load{panel.folder()}).built);
    EXPECT_EQ(session.deliver(event::Query{"first"}).answer, std::optional<std::string>("a"));
    // The first query was not held, so its block is back by now and is given again. An answer of
    // null here would mean that it had not come back.
    EXPECT_EQ(session.deliver(event::Query{"again"}).answer, std::optional<std::string>("a"));
    const kit::allocations::BlockFacts block = kit::allocations::blockAt(kept.answer);
    // One block has carried two answers; the host names it by the later query, with the quotes
    // that are part of the name.
    EXPECT_EQ(session.answerOf(block.serial), std::optional<std::string>("\"again\""));
    // Blocks are counted, not answers: two queries were answered out of one block.
    EXPECT_EQ(session.keptAnswers().blocks, 1u);
    session.deliver(event::Destroy{});
    EXPECT_EQ(violations(), Texts{});
}

// What deliver gives back: whether a start-up or a rebuild built a panel,
// and a query's answer; nothing of a panel that is gone.
TEST_F(HostedInline, GivesBackTheAnswerAndWhetherAPanelWasBuilt) {
    panel.callback = [](PanelHost&, void* data, int reason) -> char* {
        if (reason == RELEASE_TEXT) {
            delete[] static_cast<char*>(data);
        }
        // Echoes the text of a query. A query with a null text gets a null answer, since there is
        // nothing to copy.
        const bool echo = reason == PARENT_QUERY && data != nullptr;
        return echo ? newBlock(static_cast<const char*>(data)) : nullptr;
    };
    struct Step {
        HostEvent event;
        std::optional<std::string> answer;
        bool built;
    };
    // The steps build on each other. A second Load with a panel living builds nothing, the held
    // answer is handed back by its number 0 before the Rebuild, a query after the Destroy has no
    // answer, and a Rebuild works with no panel there as well.
    const Step steps[] = {
        {event::Load{panel.folder()}, std::nullopt, true},
        {event::Load{panel.folder()}, std::nullopt, false},  // a panel lives already
        {event::Query{"echo"}, "echo", false},
        {event::Query{std::nullopt}, std::nullopt, false},
        {event::Query{"held", true}, "held", false},
        {event::HandBack{0}, std::nullopt, false},
        {event::Rebuild{}, std::nullopt, true},
        {event::Destroy{}, std::nullopt, false},
        {event::Query{"late"}, std::nullopt, false},  // the panel is gone
        {event::Rebuild{}, std::nullopt, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const EventResult result = session.deliver(steps[i].event);
        EXPECT_EQ(result.answer, steps[i].answer) << "step " << i;
        EXPECT_EQ(result.built, steps[i].built) << "step " << i;
    }
    // The block held for "held" went back at the HandBack step, so nothing remains with the host.
    EXPECT_EQ(session.heldBlocks(), 0u);
    EXPECT_EQ(violations(), Texts{});
    // A factory that gives null stands for a panel that cannot be built; both Load and Rebuild
    // must then say that none was.
    Session none([](PanelHost*, const char*) -> vorn_client_callback* { return nullptr; }, facility,
                 trace);
    EXPECT_FALSE(none.deliver(event::Load{"bay"}).built);
    EXPECT_FALSE(none.deliver(event::Rebuild{}).built);
}

// Each event a script line delivers reads back from the line written of it
// as the same event.
TEST(EventLines, ReadBackAsTheEventTheyWereWrittenOf) {
    // Chosen for what a written line could lose: a '#', quotes, blanks and tabs, empty texts, and
    // the ends of the number ranges. The queries must keep a null text, an empty one and the word
    // "null" apart.
    const HostEvent events[] = {
        event::Button::plain("1", "two words", "index=\"5\""),
        event::Button::plain("", "#id", ""),
        event::Revertive{INT32_MIN, INT32_MAX, " VT\t1 #x "},
        event::Timer{-7},
        event::Query{"it's #1"},
        event::Query{" "},
        event::Query{std::nullopt},
        event::Query{std::nullopt, true},
        event::Query{"null", true},
        event::Query{"", true},
        event::HandBack{3},
        event::RawCallback{INT32_MIN, false},
        event::RawCallback{6, true},
        event::Tick{0},
        event::Tick{INT32_MAX},
        event::Rebuild{},
        event::Destroy{},
    };
    for (const HostEvent& written : events) {
        // value() fails the test for an event that has no script line, so only events that have
        // one belong in the list.
        const std::string line = scriptLine(written).value();
        const EventReading back = ScriptRunner::eventOf(line);
        EXPECT_EQ(back.problem, "") << line;
        EXPECT_TRUE(back.event == written) << line;
    }
}

// A pick and a press name no panel: the runner gives them the shown one.
TEST(EventLines, OfAPickAndAPressNameNoPanel) {
    const EventReading pick = ScriptRunner::eventOf("pick -3");
    ASSERT_TRUE(pick.event.has_value());
    // The number stands in the event twice, as the command text "index=-3" and as the index
    // itself; panel and id stay empty.
    EXPECT_TRUE(*pick.event ==
                HostEvent(event::Button{"", "", "index=-3", event::Button::Way::pick, -3}));
    // Blanks before the word and the line's own ending, carriage return included, must not become
    // part of the button's name.
    const EventReading press = ScriptRunner::eventOf("  press \"WFM Mon\"\r\n");
    ASSERT_TRUE(press.event.has_value());
    EXPECT_TRUE(*press.event == HostEvent(event::Button::press("", "WFM Mon")));
}

// The script lines of the events a log begins; it stops before event `stop`.
class ScriptLines : public EventListener {
  public:
    // With no number given, the listener never stops the log and takes down every line.
    explicit ScriptLines(std::optional<std::uint64_t> stop = std::nullopt) : stop_(stop) {}
    bool began(const LoggedEvent& event) override {
        // Some events have no line that plays them, and those are passed over. The line is stored
        // before the answer below, so the event the log stops at is in the list although it is not
        // delivered.
        if (const std::optional<std::string> line = scriptLine(event.event)) {
            lines.push_back(*line);
        }
        // False stops the log at this event. Numbers are the log's own, the first counted event
        // being 1.
        return !stop_ || event.number != *stop_;
    }
    void ended(const LoggedEvent&, const EventOutcome&) override {}

    Texts lines;

  private:
    std::optional<std::uint64_t> stop_;
};

// The events of a session as the script lines that play them again, and a
// rebuild on a host that starts afresh.
TEST_F(HostedInline, LogsEachEventAsTheLineThatPlaysItAgain) {
    // Declared before the log that points to it, and the log before the session that uses it, so
    // that each outlives its user.
    ScriptLines lines;
    EventLog log;
    log.setListener(&lines);
    SessionOptions options;
    options.log = &log;
    // A second session beside the fixture's, since the log has to be in the options when a session
    // is made. The fixture's own session stays without a panel.
    Session logged(inlineFactory, facility, trace, options);
    panel.callback = [](PanelHost& h, void* data, int reason) -> char* {
        if (reason == BUTTON) {
            send(h, "TP 'text=set' '1' 'other'");
        }
        if (reason == RELEASE_TEXT) {
            delete[] static_cast<char*>(data);
        }
        return reason == PARENT_QUERY ? newBlock("a") : nullptr;
    };
    ASSERT_TRUE(logged.deliver(event::Load{panel.folder()}).built);
    logged.deliver(event::Button::plain("1", "two words", "index=\"5\""));
    logged.deliver(event::Revertive{13, 40, "VT\t1"});
    logged.deliver(event::Query{std::nullopt});
    logged.deliver(event::Query{"it's", true});
    logged.deliver(event::HandBack{0});
    logged.deliver(event::RawCallback{6, true});
    logged.deliver(event::Tick{10});
    // Asserted before the rebuild: without it, finding no property afterwards would prove nothing.
    ASSERT_TRUE(logged.host().state().property("1", "other", "text"));
    ASSERT_TRUE(logged.deliver(event::Rebuild{}).built);
    EXPECT_FALSE(logged.host().state().property("1", "other", "text"));
    logged.deliver(event::Destroy{});
    // Begins with the button: the Load has no line. Texts are quoted only where they need it, and
    // the tab is written as \x09.
    EXPECT_EQ(lines.lines,
              (Texts{"button 1 \"two words\" \"index=\\\"5\\\"\"", "revertive 13 40 \"VT\\x091\"",
                     "query-exact null", "query-exact it's hold", "hand-back 0",
                     "callback 6 record", "tick 10", "rebuild", "quit"}));
    // Nine events for nine lines; the Load that built the panel is not counted.
    EXPECT_EQ(logged.eventNumber(), 9u);
    EXPECT_EQ(textsOf(logged.host().violations()), Texts{});
}

// A log that stops at an event delivers nothing from there on: the panel is
// destroyed, and the events after it reach no panel.
TEST_F(HostedInline, ALogStoppedAtAnEventEndsThePanelBeforeIt) {
    // Stops at the second event, which is the second timer, as the Load is not numbered.
    ScriptLines lines(2);
    EventLog log;
    log.setListener(&lines);
    SessionOptions options;
    options.log = &log;
    Session logged(inlineFactory, facility, trace, options);
    ASSERT_TRUE(logged.deliver(event::Load{panel.folder()}).built);
    logged.deliver(event::Timer{1});
    logged.deliver(event::Timer{2});
    EXPECT_FALSE(logged.alive());
    logged.deliver(event::Timer{3});
    // The listener saw "timer 2" and refused it. The third timer never reached it, as the log had
    // ended by then.
    EXPECT_EQ(lines.lines, (Texts{"timer 1", "timer 2"}));
    // One timer call only. The panel was still destroyed in the ordinary way and sent its AS, so
    // no violation follows from the stop.
    EXPECT_EQ(panel.calls, (Texts{"4"}));
    EXPECT_EQ(textsOf(logged.host().violations()), Texts{});
}

// A call into the panel that keeps the host busy past the limit: the
// panel's own time counts, never the host's work on its commands.
struct SlowCallCase {
    const char* name;
    int limitMs;  // in a plain build; scaled to the build under test
    // What passing the limit leads to: a violation, which also ends the session's events, or a
    // note in the trace, after which they go on.
    SlowCallVerdict verdict;
    bool panelSleeps;       // the panel sleeps ten times the limit in its button call
    bool hostSleeps;        // the host's trace sleeps as long on the panel's command
    const char* violation;  // a part of the one violation; null for none
    const char* note;       // a part of the one note; null for none
};

class SlowCalls : public HostedInline, public ::testing::WithParamInterface<SlowCallCase> {};

TEST_P(SlowCalls, AreTheCallsWhoseOwnTimePassesTheLimit) {
    const SlowCallCase& slow = GetParam();
    const std::chrono::milliseconds limit = test::scaled(std::chrono::milliseconds(slow.limitMs));
    // Scaled like the limit, so that the sleep stays ten times as long as the 50 ms of the table
    // in slower builds too.
    const std::chrono::milliseconds sleep = test::scaled(std::chrono::milliseconds(500));
    // A place for the trace's output, which nothing reads; the file vanishes when it is closed.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Trace traced(out, out, TraceStyle::quiet);
    Texts notes;
    // The tap does two jobs: it collects the notes, and on a command it can sleep. That sleep
    // happens inside the panel's button call but is the host's own work, which must not be counted
    // against the panel.
    traced.setTap([&](TraceKind kind, const std::string& line) {
        if (kind == TraceKind::note) {
            notes.push_back(line);
        } else if (kind == TraceKind::command && slow.hostSleeps) {
            std::this_thread::sleep_for(sleep);
        }
    });
    panel.callback = [&](PanelHost& host, void*, int reason) -> char* {
        if (reason == BUTTON) {
            // Sent in every row, so that the tap has a command to sleep on; the host's time then
            // falls in the middle of the panel's call.
            send(host, "TP 'text=x' '1' 'other'");
            if (slow.panelSleeps) {
                std::this_thread::sleep_for(sleep);
            }
        }
        return nullptr;
    };
    EventLog log;
    SessionOptions options;
    options.log = &log;
    options.slow = SlowCallRule{static_cast<int>(limit.count()), slow.verdict};
    Session timed(inlineFactory, facility, traced, options);
    ASSERT_TRUE(timed.deliver(event::Load{panel.folder()}).built);
    timed.deliver(event::Button::plain("1", "x", ""));
    // Shows whether events go on after the button: the call list ends with "4" if the tick was
    // delivered and stops at "2" if the slow call ended the session.
    timed.deliver(event::Timer{1});
    const Texts violations = textsOf(timed.host().violations());
    ASSERT_EQ(violations.size(), slow.violation != nullptr ? 1u : 0u)
        << ::testing::PrintToString(violations);
    if (slow.violation != nullptr) {
        EXPECT_NE(violations[0].find(slow.violation), std::string::npos) << violations[0];
        // The events end at the slow one: the timer's tick is not delivered.
        EXPECT_FALSE(timed.alive());
        EXPECT_EQ(panel.calls, (Texts{"2"}));
    } else {
        EXPECT_EQ(panel.calls, (Texts{"2", "4"}));
    }
    ASSERT_EQ(notes.size(), slow.note != nullptr ? 1u : 0u) << ::testing::PrintToString(notes);
    if (slow.note != nullptr) {
        EXPECT_NE(notes[0].find(slow.note), std::string::npos) << notes[0];
    }
    // Takes the panel down while the trace can still write to its file, which is closed on the
    // next line.
    timed.deliver(event::Destroy{});
    std::fclose(out);
}

// The first two rows look at different parts of the same violation. The fourth has the host sleep
// 500 ms under a limit of 50 and expects nothing; the last has the panel sleep as long with a
// limit of 0, which stands for no limit.
INSTANTIATE_TEST_SUITE_P(
    Table, SlowCalls,
    ::testing::Values(SlowCallCase{"a slow panel fails", 50, SlowCallVerdict::violation, true,
                                   false, "the panel kept the host busy ", nullptr},
                      SlowCallCase{"its event and the call are named", 50,
                                   SlowCallVerdict::violation, true, false,
                                   " ms in event 1: button panel \"1\" id \"x\" command \"\" (in "
                                   "callback() with reason 2; the most a call may take is ",
                                   nullptr},
                      SlowCallCase{"a slow panel is noted", 50, SlowCallVerdict::note, true, false,
                                   nullptr, "-- slow: the panel kept the host busy "},
                      SlowCallCase{"the host's work is not the panel's", 50,
                                   SlowCallVerdict::violation, false, true, nullptr, nullptr},
                      SlowCallCase{"no limit", 0, SlowCallVerdict::violation, true, false, nullptr,
                                   nullptr}));

}  // namespace
}  // namespace vorn::panelhost
