/*
 * Plays set and random sequences of events against a panel and gathers what goes wrong as problems
 * in the check's CheckContext. A check that works with a session gets it from started, delivers
 * its events and then calls collect once, which turns the host's violations into problems; the
 * null-host check has no session and calls the panel through BareCalls. runCheckHere reads a
 * check's summary only when no problem was gathered, so a check may write one that speaks of
 * success without asking first. The table of allChecks ties each name to its function.
 */
#include "validate/checks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "host/panel_knowledge.h"
#include "kit/host_records.h"
#include "kit/panel_allocations.h"
#include "kit/panel_call.h"
#include "kit/thread_stack.h"
#include "script/script_writer.h"
#include "text/counted.h"
#include "validate/random_events.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// atEvent("reasons", 12) gives "reasons (event 12)".
std::string atEvent(const std::string& during, std::uint64_t event) {
    return during + " (event " + std::to_string(event) + ")";
}

}  // namespace

// The options point at this context's log and, where there is one, its coverage, so the context
// must outlive each session made with them. BareCalls takes its memory mode from here too, so
// noGuard also holds for the null-host check.
SessionOptions CheckContext::sessionOptions() {
    SessionOptions session;
    session.memory = options.noGuard ? kit::MemoryMode::checked : kit::HostMemory::safestMode();
    session.log = &log;
    session.observer = coverage ? &*coverage : nullptr;
    session.slow = SlowCallRule{options.slowMs, SlowCallVerdict::violation};
    return session;
}

SessionOptions CheckContext::secondPanelOptions() {
    SessionOptions session = sessionOptions();
    session.secondPanel = true;
    return session;
}

// Copies all the violations the host holds at this moment, so it belongs after the last event:
// called before the teardown it misses what the teardown breaks, and called twice for one session
// it lists the earlier ones again.
void CheckContext::collect(const Session& session, const std::string& during) {
    for (const Finding& violation : session.host().violations()) {
        Problem found{atEvent(during, violation.event) + ": " + violation.text, violation.event};
        // runCheckHere sorts the problems by this order, so a violation collected at the end can
        // still head the report when it came before a problem told during the events.
        found.order = violation.order;
        problems.push_back(std::move(found));
    }
}

// Gives a session back even when no panel was built, which is told as a problem. A caller that
// needs a living panel asks alive(), as checkRandom does.
std::unique_ptr<Session> CheckContext::started(const std::string& folder,
                                               const std::string& during) {
    auto session = std::make_unique<Session>(factory, facility, trace, sessionOptions());
    // The folder of the first session is the one kept. runCheckHere names a replay only where it
    // is set, and the empty text of checkEmptyFolder counts as set.
    if (!replayFolder) {
        replayFolder = folder;
    }
    if (!session->deliver(event::Load{folder}).built) {
        problem(during + ": the factory returned no panel", session->eventNumber());
    }
    return session;
}

// Starts with eight fixed queries and adds those of the facility that are not among them: a
// facility that lists "_events" and "name" adds one, for nine in all.
std::vector<std::string> parentQueries(const Facility& facility) {
    std::vector<std::string> queries = {"",       "_events",  "_commands", "return=all",
                                        "return", "return=x", "=",         "a.b.c=d"};
    const std::set<std::string> common(queries.begin(), queries.end());
    for (const std::string& query : facility.queries) {
        if (common.count(query) == 0) {
            queries.push_back(query);  // the facility's queries are each given once
        }
    }
    return queries;
}

// A short use of the panel: a press of each known control, a pick of the first entry where a list
// has any, then 10 ms of clock. What the host knows is read once, before the first press, so a
// control that comes up because of a press is not pressed.
void exercise(Session& session) {
    const PanelKnowledge known = knowledgeOf(session);
    for (const ControlName& control : known.controls) {
        session.deliver(event::Button::plain(control.panel, control.id, ""));
    }
    if (known.list && !known.entries.empty()) {
        session.deliver(event::Button::plain(known.list->panel, known.list->id,
                                             pickCommand(std::to_string(known.entries.front()))));
    }
    session.deliver(event::Tick{10});
}

namespace {

void checkLoad(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // Counted before the teardown, whose own commands would otherwise be reported as sent at
    // start-up.
    const std::uint64_t startCommands = session->host().commandCount();
    session->deliver(event::Destroy{});
    context.collect(*session, "start-up and teardown");
    context.summary = "the factory built a panel (" + counted(startCommands, "command") +
                      " at start-up) and its teardown ended with AS";
}

// The null-host check calls the panel directly, as a host without a host
// object would, with its records in host memory and its faults caught.
class BareCalls {
  public:
    explicit BareCalls(CheckContext& context)
        : context_(context), memory_(context.sessionOptions().memory) {}

    // What went wrong in the call named `during` is a problem of the check;
    // true when the call returned.
    bool ended(const kit::PanelCallEnd& end, const std::string& during) {
        // The problem is noted and the check goes on; whether to stop is up to the caller, as
        // checkNullHost does when the factory fails.
        if (!end.returned()) {
            context_.problem(end.problem(during));
        }
        return end.returned();
    }

    char* deliver(vorn_client_callback* panel, void* data, int reason, const std::string& what) {
        char* result = nullptr;
        ended(kit::callBack(*panel, data, reason, result), "callback() for " + what);
        return result;
    }

    kit::HostMemory& memory() { return memory_; }

  private:
    CheckContext& context_;
    kit::HostMemory memory_;
};

// Sends a table of known and unknown reasons, none of which may be answered with a text, then one
// parent query by itself, since its answer has to be judged and handed back.
void deliverEveryReason(CheckContext& context, BareCalls& calls, vorn_client_callback* panel) {
    struct ReasonCall {
        int reason;
        const char* what;
    };
    const ReasonCall deliveries[] = {
        {BUTTON, "a button event"},
        {REVERTIVE, "a revertive"},
        {TIMER, "a timer tick"},
        {RELEASE_TEXT, "a null hand-back"},
        {EVENT_6, "event 6"},
        {EVENT_7, "event 7"},
        {0, "reason 0"},
        {8, "reason 8"},
        {-1, "reason -1"},
    };
    for (const ReasonCall& delivery : deliveries) {
        // Made anew for each delivery, so what one call writes is not blamed on the next.
        std::optional<kit::LentBlock> record;
        if (delivery.reason == BUTTON) {
            record.emplace(kit::lendButton(calls.memory(), "", "", "index=1"));
        } else if (delivery.reason == REVERTIVE) {
            record.emplace(kit::lendRevertive(calls.memory(), 0, 0, ""));
        } else if (delivery.reason != TIMER && delivery.reason != RELEASE_TEXT) {
            // Events 6 and 7 and the unknown reasons get a zeroed record, so a panel that wrongly
            // writes to its data is found out by retire() below.
            record.emplace(kit::lendZeroRecord(calls.memory(), 256));
        }
        // A timer's id goes in the data argument itself, through timerData, and not in a record;
        // the null hand-back has no record either and gets null.
        void* data =
            delivery.reason == TIMER ? kit::timerData(1) : (record ? record->data() : nullptr);
        if (calls.deliver(panel, data, delivery.reason, delivery.what) != nullptr) {
            context.problem(std::string("callback() returned a text block for ") + delivery.what);
        }
        if (record) {
            // An empty text from retire() means that the panel left the record as it was lent.
            const std::string changed = record->retire();
            if (!changed.empty()) {
                context.problem(changed + " (in callback() for " + delivery.what + ")");
            }
        }
    }
    kit::LentBlock query = kit::lendText(calls.memory(), "_events", "the parent-query text");
    char* block = calls.deliver(panel, query.data(), PARENT_QUERY, "a parent query");
    // A block goes back to the panel only when it is neither on the stack nor known to be freed;
    // where blocks are not counted, the second test is passed over. A null answer is no problem
    // and needs no hand-back.
    if (block != nullptr && kit::onThisThreadsStack(block)) {
        context.problem(answerOnTheStack("\"_events\""));
    } else if (block != nullptr && kit::allocations::counting() &&
               kit::allocations::blockAt(block).state == kit::allocations::BlockState::freed) {
        // Handed back, it would be freed twice.
        context.problem("the answer to \"_events\" is a block that the panel has freed already");
    } else if (block != nullptr) {
        calls.deliver(panel, block, RELEASE_TEXT, "the hand-back of an answer block");
    }
}

// No session is started here, so replayFolder stays unset and runCheckHere names no replay for its
// problems.
void checkNullHost(CheckContext& context) {
    BareCalls calls(context);
    vorn_client_callback* panel = nullptr;
    // Lent until the function ends, which is after destroyPanel, so a panel that keeps the pointer
    // instead of a copy can still read the text in its destructor.
    kit::LentBlock folder =
        kit::lendText(calls.memory(), context.options.folder, "the folder text");
    const kit::PanelCallEnd built =
        kit::buildPanel(context.factory, nullptr, static_cast<const char*>(folder.data()), panel);
    if (!calls.ended(built, "the factory") || panel == nullptr) {
        // A factory that did not return has its problem from ended already; this one is for a
        // factory that returned but gave a null panel.
        if (context.problems.empty()) {
            context.problem("the factory gave no panel for a null host");
        }
        return;
    }
    deliverEveryReason(context, calls, panel);
    calls.ended(kit::destroyPanel(panel), "the panel's destructor");
    context.summary = "a panel built with a null host took every reason and was destroyed";
}

void checkEmptyFolder(CheckContext& context) {
    std::vector<std::string> shows;
    auto session = context.started("", "with an empty folder");
    exercise(*session);
    session->deliver(event::Destroy{});
    context.collect(*session, "with an empty folder");
    for (const ShownLayout& shown : session->host().state().layouts()) {
        shows.push_back(shown.layout);
    }
    for (const std::string& show : shows) {
        // A layout named as folder + "/" + name comes out as "/name" when the folder is empty, and
        // so points at the root of the file system. An empty layout text passes, as it has no
        // first character to match.
        if (show.compare(0, 1, "/") == 0) {
            context.problem("with an empty folder the layout is shown under \"/\": " +
                            quotedShown(show));
        }
    }
    context.summary = "built, used and destroyed with an empty folder (" +
                      counted(shows.size(), "layout") + " shown)";
}

// A folder as a host on Windows gives it: a drive, backslashes, blanks.
const char kWindowsFolder[] = "D:\\Panel Host\\CAR bay";

// Fails only on a panel that was not built or on the host's violations; the layouts are not
// judged, just counted, with the first quoted in the summary for a person to look at.
void checkWindowsFolder(CheckContext& context) {
    auto session = context.started(kWindowsFolder, "with a Windows folder");
    exercise(*session);
    for (const std::string& query : parentQueries(context.facility)) {
        session->deliver(event::Query{query});
    }
    std::vector<std::string> shows;
    for (const ShownLayout& shown : session->host().state().layouts()) {
        shows.push_back(shown.layout);
    }
    session->deliver(event::Destroy{});
    context.collect(*session, "with a Windows folder");
    context.summary =
        "built, used and destroyed with the folder " + quotedShown(kWindowsFolder) + " (" +
        counted(shows.size(), "layout") + " shown" +
        (shows.empty() ? std::string() : ", the first " + quotedShown(shows.front())) + ")";
}

// The reasons to be ignored come first, so the known ones after them also show that the panel
// still works. Each of the eight is sent without and with a record, sixteen deliveries to a panel
// that stays alive.
void checkReasons(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    const int ignored[] = {0, 8, -1, 9, 100, 65536, INT_MAX, INT_MIN};
    for (const int reason : ignored) {
        for (const bool withRecord : {false, true}) {
            if (!session->alive()) {
                // What a panel that is gone did not do is no finding.
                break;
            }
            session->deliver(event::RawCallback{reason, withRecord});
            // However many commands the panel sent, one delivery gives one problem, which quotes
            // the first.
            if (!session->host().commandsSinceMark().empty()) {
                context.problem(atEvent("reasons", session->eventNumber()) +
                                    ": callback() with reason " + std::to_string(reason) +
                                    " sent " +
                                    quotedShown(session->host().commandsSinceMark().front()) +
                                    "; a reason outside 1 to 7 is ignored",
                                session->eventNumber());
            }
        }
    }
    session->deliver(event::Revertive{0, 0, ""});
    session->deliver(event::Button::plain(session->shownPanel().value_or(""), "", ""));
    session->deliver(event::Query{"_events"});
    session->deliver(event::Timer{1});
    session->deliver(event::RawCallback{RELEASE_TEXT, false});
    for (const int reason : {EVENT_6, EVENT_7}) {
        session->deliver(event::RawCallback{reason, false});
        session->deliver(event::RawCallback{reason, true});
    }
    session->deliver(event::Destroy{});
    context.collect(*session, "reasons");
    context.summary = "reasons 1 to 7, and 0, 8, -1 and large values, each as the contract says";
}

// The parent queries of every check, then odd texts: marks, quotes, blanks,
// control and high bytes, long texts and more dotted parts than a parsed
// command holds.
std::vector<std::string> oddQueries(const Facility& facility) {
    std::vector<std::string> texts = parentQueries(facility);
    const std::vector<std::string> odd = {"==",
                                          ".",
                                          "a=b=c",
                                          "'",
                                          "it's",
                                          " ",
                                          "\t\r\n",
                                          "\xe9\xff",
                                          "\x01",
                                          std::string(1000, '.'),
                                          std::string(100000, 'x'),
                                          "return=" + std::string(100000, 'y')};
    texts.insert(texts.end(), odd.begin(), odd.end());
    // Ends as a.p0.p1 and so on to .p39=v, 41 dotted parts.
    std::string dotted = "a";
    for (int i = 0; i < 40; ++i) {
        dotted += ".p" + std::to_string(i);
    }
    texts.push_back(dotted + "=v");
    return texts;
}

void checkParentQueries(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    const std::vector<std::string> texts = oddQueries(context.facility);
    // Only queries that got an answer are kept, for checkAnswerGrowth to ask again; with none it
    // returns at once.
    std::vector<event::Query> answered;
    bool hold = false;
    if (session->deliver(event::Query{std::nullopt}).answer) {
        answered.push_back(event::Query{std::nullopt});
    }
    for (const std::string& text : texts) {
        // Every other answer block is held while more queries run, and they
        // go back in another order than they came.
        if (session->deliver(event::Query{text, hold}).answer) {
            answered.push_back(event::Query{text});
        }
        hold = !hold;
    }
    // The newest goes first: with three held, the indexes are 2, 1 and 0. All must be back before
    // checkAnswerGrowth, whose first count of live blocks would otherwise include answers the host
    // still holds.
    while (session->heldBlocks() > 0) {
        session->deliver(event::HandBack{session->heldBlocks() - 1});
    }
    session->deliver(event::RawCallback{RELEASE_TEXT, false});
    // Stands before the teardown because it needs a living panel and returns without a finding
    // when there is none.
    checkAnswerGrowth(context, *session, answered);
    session->deliver(event::Destroy{});
    context.collect(*session, "parent queries");
    context.summary = std::to_string(texts.size() + 1) + " parent queries, " +
                      std::to_string(answered.size()) +
                      " answered, every answer block handed back, and the panel's blocks did not "
                      "grow with the answers";
}

// The controls whose ids the buttons check sends on every panel it tries,
// with every command; each control past them gets two buttons on its own
// panel, so that the check grows with the facility by two events a control.
constexpr std::size_t kControlsOnEveryPanel = 64;

// Sends every command with every id on every panel, then two buttons for each control past the
// cap. With 3 panels, 100 controls and no asked ids that is 3 * 69 * 16 = 3312 events and 36 * 2 =
// 72 more, 3384 in all.
void checkButtons(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // The panels and ids the host knows of, and odd ones near them.
    const PanelKnowledge known = knowledgeOf(*session);
    const std::vector<std::string> panels = panelsToTry(known);
    std::vector<std::string> ids = {"", "Unknown", "with space", "'", std::string(10000, 'i')};
    const std::size_t everywhere = std::min(known.controls.size(), kControlsOnEveryPanel);
    for (std::size_t i = 0; i < everywhere; ++i) {
        ids.push_back(known.controls[i].id);
    }
    ids.insert(ids.end(), known.askedIds.begin(), known.askedIds.end());
    const std::vector<std::string> commands = {"",
                                               "index",
                                               "index=",
                                               "index=0",
                                               "index=-1",
                                               "index=2147483647",
                                               "index=99999999999",
                                               "index=abc",
                                               "=",
                                               ".",
                                               "a.b.c=d",
                                               std::string(200, '.'),
                                               "alarm=ack",
                                               "alarm=",
                                               "alarm=12",
                                               "index=" + std::string(10000, '9')};
    std::uint64_t events = 0;
    for (const std::string& panel : panels) {
        for (const std::string& id : ids) {
            for (const std::string& command : commands) {
                session->deliver(event::Button::plain(panel, id, command));
                ++events;
            }
        }
    }
    // A press of each control past them, and one of the other commands in
    // turn, so that every command meets controls all through the facility.
    for (std::size_t i = everywhere; i < known.controls.size(); ++i) {
        const ControlName& control = known.controls[i];
        // The first is the empty command, the second one of the other fifteen: control 64 gets
        // number 1 + 64 % 15 = 5, "index=2147483647", and control 65 the one after it. Pointers
        // spare copies of the long texts and stay valid, as commands does not change.
        for (const std::string* command :
             {&commands[0], &commands[1 + i % (commands.size() - 1)]}) {
            session->deliver(event::Button::plain(control.panel, control.id, *command));
            ++events;
        }
    }
    session->deliver(event::Tick{1000});
    session->deliver(event::Destroy{});
    context.collect(*session, "button events");
    context.summary = std::to_string(events) + " button events on " +
                      counted(panels.size(), "panel") + ", odd ids and commands";
}

// Each device meets each index, those of other routers too, with each text. One router with four
// crosspoints makes 6 devices, 9 indexes and 6 texts, so 324 revertives, and 331 events with the
// seven timers. On a large facility one more text here adds devices times indexes events.
void checkRevertivesAndTimers(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    std::vector<std::int32_t> devices = {0, -1, 1, INT_MAX, INT_MIN};
    std::vector<std::int32_t> indexes = {0, -1, 1, INT_MAX, INT_MIN};
    for (const auto& router : context.facility.routers) {
        devices.push_back(router.first);
        for (const auto& crosspoint : router.second.crosspoints) {
            indexes.push_back(crosspoint.first);
        }
    }
    const std::vector<std::string> texts = {
        "", "x", "it's", "a 'quoted' text", "\x01\xff", std::string(10000, 't')};
    int events = 0;
    for (const std::int32_t device : devices) {
        for (const std::int32_t index : indexes) {
            for (const std::string& text : texts) {
                session->deliver(event::Revertive{device, index, text});
                ++events;
            }
        }
    }
    for (const std::int32_t id : {0, 1, -1, 2, 7, INT_MAX, INT_MIN}) {
        session->deliver(event::Timer{id});
        ++events;
    }
    session->deliver(event::Tick{10000});
    session->deliver(event::Destroy{});
    context.collect(*session, "revertives and timers");
    context.summary = std::to_string(events) + " revertives and timer ticks, then 10 s of clock";
}

void checkRandom(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    RandomRunResult result;
    if (session->alive()) {
        // Told before the first random event, so the replay has it even when the panel dies
        // partway through the run.
        context.replayLine(oddRepliesLine(context.options.seed));
        result = runRandomEvents(*session, context.options.seed, context.options.events);
    }
    context.collect(*session, "random events, seed " + std::to_string(context.options.seed));
    if (!result.failure.empty()) {
        context.problem(atEvent("random events, seed " + std::to_string(context.options.seed),
                                session->eventNumber()) +
                            ": " + result.failure,
                        session->eventNumber());
    }
    context.summary = counted(result.events, "random event") + " (seed " +
                      std::to_string(context.options.seed) + "), " +
                      counted(result.commands, "command") + ", " +
                      counted(result.oddReplies, "odd reply", "odd replies") + ", no violation";
}

void checkTeardown(CheckContext& context) {
    // Declared before the session and so destroyed after it, because the observer holds a
    // reference to it for as long as the session lives.
    std::string last;
    auto session = context.started(context.options.folder, "start-up");
    session->host().setCommandObserver([&last](const std::string& command) { last = command; });
    // Judged only for a panel that lived until its teardown: one the host
    // destroyed for a fault has had its problem told already.
    auto tornDown = [&](const char* when) {
        const bool lived = session->alive();
        session->deliver(event::Destroy{});
        if (lived && last != "AS") {
            context.problem(atEvent(when, session->eventNumber()) + ": the last command was " +
                                quotedShown(last) + ", not AS",
                            session->eventNumber());
        }
    };
    tornDown("teardown right after start-up");
    // Teardown with timers running, registrations made and an answer block
    // still held by the host.
    session->deliver(event::Rebuild{});
    exercise(*session);
    session->deliver(event::Query{"_events", true});
    tornDown("teardown after use");
    context.collect(*session, "teardown");
    context.summary = "AS was the last command of each teardown, and nothing followed it";
}

}  // namespace

// Built at the first call and not changed after it, so the pointers findCheck gives into it stay
// valid. A name must be unique: the parent picks the child's check by it, and readCheck compares
// it with the one in the child's report.
const std::vector<Check>& allChecks() {
    static const std::vector<Check> list = {
        {{"load", "the library loads, its factory builds a panel, and teardown ends with AS"},
         checkLoad},
        {{"null-host", "a panel built with a null host takes every event and is destroyed"},
         checkNullHost},
        {{"empty-folder", "a panel built with an empty folder text"}, checkEmptyFolder},
        {{"windows-folder",
          "a panel built with a folder as a Windows host gives it: a drive, backslashes, blanks"},
         checkWindowsFolder},
        {{"two-panels",
          "two panels of one library are independent: one panel's commands are the same whether "
          "or not another gets events in between"},
         checkTwoPanels},
        {{"reasons", "every reason, 0, 8, -1 and large values included"}, checkReasons},
        {{"parent-queries",
          "parent queries with odd texts; each answer block allocated and NUL-terminated inside "
          "its allocation, and the panel's blocks do not grow with the answers it gets back"},
         checkParentQueries},
        {{"buttons",
          "button events on the facility's panels, the small panel numbers and odd ones, with "
          "unknown ids and empty texts"},
         checkButtons},
        {{"revertives-and-timers", "revertives and timer ticks for odd devices and ids"},
         checkRevertivesAndTimers},
        {{"memory",
          "the panel's blocks return to where they started after build, events and teardown, "
          "and the same events again do not grow them"},
         checkMemory},
        {{"random",
          "a seeded random sequence of the events the host knows to send, with missing, empty "
          "and odd replies"},
         checkRandom},
        {{"long-life",
          "one panel through --events random events with no rebuild, twice, and its blocks given "
          "back after the second"},
         checkLongLife},
        {{"teardown", "teardown right after start-up and after use"}, checkTeardown},
    };
    return list;
}

// Matches the whole name, case included; an unknown name gives null, which the caller has to test
// for.
const Check* findCheck(const std::string& name) {
    for (const Check& check : allChecks()) {
        if (name == check.info.name) {
            return &check;
        }
    }
    return nullptr;
}

}  // namespace vorn::panelhost
