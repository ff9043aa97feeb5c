/*
 * Runs a panel library through a table of checks and prints a PASS or FAIL line for each. Normally
 * the parent starts this program again once per check and judges the child by its output and exit
 * code, so that a crash or hang costs one check and not the run; with --in-process the checks run
 * here. A check drives the panel, in most cases through a Session and its SimulatedHost, and
 * gathers problems in a CheckContext, where an empty list is a pass. The exit codes bind both
 * processes: 0 passed, 1 failed, 2 bad options or facility, kCannotLoad ends the run.
 */
#include "validate.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "child_process.h"
#include "facility.h"
#include "kit/host_records.h"
#include "kit/panel_library.h"
#include "panel_knowledge.h"
#include "random_events.h"
#include "session.h"
#include "trace.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// The exit code of a child that could not load the library.
constexpr int kCannotLoad = 3;

// "1 command", "2 commands".
std::string counted(std::uint64_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// What one check works with and what it finds. Noting a problem does not end the check; it runs
// on, and the order of the problems is the order of the report. The references must outlive the
// context.
class CheckContext {
  public:
    CheckContext(const ValidateOptions& options, PanelFactory factory, const Facility& facility,
                 Trace& trace)
        : options(options), factory(factory), facility(facility), trace(trace) {}

    void problem(const std::string& what) { problems.push_back(what); }

    // The host's findings about one session, each marked with what the check
    // was doing.
    void collect(const SimulatedHost& host, const std::string& during) {
        // Reads what the host has gathered so far, so the checks call it after destroy(); called
        // earlier, it would miss breaches seen during teardown, and called twice it would report
        // them twice.
        for (const std::string& violation : host.violations()) {
            problem(during + ": " + violation);
        }
        for (const std::string& command : host.unreadCommands()) {
            problem(during + ": the host could not read the command " + briefQuoted(command));
        }
    }

    // A session on the check's facility and folder, built; a problem when the
    // factory gives no panel.
    std::unique_ptr<Session> started(const std::string& folder, const std::string& during) {
        auto session = std::make_unique<Session>(factory, facility, trace);
        // The session is handed back even when start() fails, and is never null, so the check goes
        // on and the missing panel shows up as a problem.
        if (!session->start(folder)) {
            problem(during + ": the factory returned no panel");
        }
        return session;
    }

    const ValidateOptions& options;
    PanelFactory factory;
    const Facility& facility;
    Trace& trace;
    std::vector<std::string> problems;
    // The text of the PASS line. runHere prints it only when problems is empty, so a check may set
    // it without asking whether it went well.
    std::string summary;
};

// A button event on each known control, a pick of a known entry, and a
// little time, so that a panel has timers and routes in hand.
void exercise(Session& session) {
    // Taken once, before the first event, so controls that become known in answer to these buttons
    // are not pressed in this round.
    const PanelKnowledge known = knowledgeOf(session);
    for (const auto& control : known.controls) {
        session.button(control.first, control.second, "");
    }
    if (known.list && !known.entries.empty()) {
        session.button(known.list->panel, known.list->id,
                       pickCommand(std::to_string(known.entries.front())));
    }
    session.advance(10);
}

void checkLoad(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // Read before destroy(), or the commands of the teardown would be counted as start-up
    // commands.
    std::uint64_t startCommands = session->host().commandCount();
    session->destroy();
    context.collect(session->host(), "start-up and teardown");
    context.summary = "the factory built a panel (" + counted(startCommands, "command") +
                      " at start-up) and its teardown ended with AS";
}

// Uses no Session, since a Session brings its own host: the panel gets a null one and is driven by
// raw callbacks. With no host there is nothing to collect, so problems come from exceptions, a
// missing panel and unexpected text blocks.
void checkNullHost(CheckContext& context) {
    vorn_client_callback* panel = nullptr;
    try {
        panel = context.factory(nullptr, context.options.folder.c_str());
    } catch (...) {
        context.problem("an exception left the factory");
        return;
    }
    if (panel == nullptr) {
        context.problem("the factory gave no panel for a null host");
        return;
    }
    // Turns a throw into a problem and lets the next delivery run. It returns null after a throw,
    // which the loop below reads as no text block, so one fault is reported once.
    auto deliver = [&](void* data, int reason, const char* what) -> char* {
        try {
            return panel->callback(data, reason);
        } catch (...) {
            context.problem(std::string("an exception left callback() for ") + what);
            return nullptr;
        }
    };
    kit::ButtonEventRecord button("", "", "index=1");
    kit::RevertiveEventRecord revertive(0, 0, "");
    unsigned char raw[256] = {};
    struct Delivery {
        void* data;
        int reason;
        const char* what;
    };
    char query[] = "_events";
    const Delivery deliveries[] = {
        {button.record(), BUTTON, "a button event"},
        {revertive.data(), REVERTIVE, "a revertive"},
        {kit::timerData(1), TIMER, "a timer tick"},
        {nullptr, RELEASE_TEXT, "a null hand-back"},
        {raw, EVENT_6, "event 6"},
        {raw, EVENT_7, "event 7"},
        {raw, 0, "reason 0"},
        {raw, 8, "reason 8"},
        {raw, -1, "reason -1"},
    };
    for (const Delivery& delivery : deliveries) {
        if (deliver(delivery.data, delivery.reason, delivery.what) != nullptr) {
            context.problem(std::string("callback() returned a text block for ") + delivery.what);
        }
    }
    // A block returned for a query has to go back to the panel with RELEASE_TEXT; a null answer
    // owes no hand-back.
    if (char* block = deliver(query, PARENT_QUERY, "a parent query"); block != nullptr) {
        deliver(block, RELEASE_TEXT, "the hand-back of an answer block");
    }
    // The panel belongs to this function once the factory returns it, and is deleted once, after
    // the last delivery.
    try {
        delete panel;
    } catch (...) {
        context.problem("an exception left the destructor");
    }
    context.summary = "a panel built with a null host took every reason and was destroyed";
}

void checkEmptyFolder(CheckContext& context) {
    // Declared before the session, because the observer holds a reference to it and still runs
    // while destroy() sends the teardown commands.
    std::vector<std::string> shows;
    auto session = std::make_unique<Session>(context.factory, context.facility, context.trace);
    // Set before start(), or the layouts shown while the factory runs would be missed.
    session->host().setCommandObserver([&shows](const std::string& command) {
        if (command.compare(0, 3, "PS ") == 0) {
            shows.push_back(command);
        }
    });
    if (!session->start("")) {
        context.problem("the factory returned no panel for an empty folder");
    }
    exercise(*session);
    session->destroy();
    context.collect(session->host(), "with an empty folder");
    for (const std::string& show : shows) {
        // The layout is the second quoted argument: PS 'panel' 'layout'.
        const std::size_t second = show.find(" '", show.find('\'', 4) + 1);
        // In PS 'main' '/home' the panel's closing quote is at 8, so second is 9 and second + 2 is
        // 11, the first character of the layout: a "/" there is reported. PS 'main' alone gives
        // npos and is passed over.
        if (second != std::string::npos && show.compare(second + 2, 1, "/") == 0) {
            context.problem("with an empty folder the layout is shown under \"/\": " +
                            quotedShown(show));
        }
    }
    context.summary = "built, used and destroyed with an empty folder (" +
                      counted(shows.size(), "layout") + " shown)";
}

void checkTwoPanels(CheckContext& context) {
    auto first = context.started(context.options.folder, "the first panel");
    auto second = context.started(context.options.folder, "the second panel");
    const std::uint64_t secondBefore = second->host().commandCount();
    exercise(*first);
    if (second->host().commandCount() != secondBefore) {
        context.problem("events of the first panel made the second panel send commands");
    }
    first->destroy();
    // Read after destroy(), so that the first panel's own teardown commands are in the baseline
    // and a later rise can only come from the second panel's events.
    const std::uint64_t firstAfter = first->host().commandCount();
    exercise(*second);
    if (first->host().commandCount() != firstAfter) {
        context.problem("the second panel sent commands to the host of the first");
    }
    second->destroy();
    context.collect(first->host(), "the first panel");
    context.collect(second->host(), "the second panel");
    context.summary = "two panels of one library were built, used and destroyed independently";
}

void checkReasons(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    unsigned char raw[256] = {};
    // Values next to the valid range of 1 to 7 and at the ends of int, where a panel that uses the
    // reason as an index would leave its table.
    const int ignored[] = {0, 8, -1, 9, 100, 65536, INT_MAX, INT_MIN};
    for (const int reason : ignored) {
        // Each reason goes out with null and with zeros; the null catches a panel that reads the
        // data before it looks at the reason.
        for (void* data : {static_cast<void*>(nullptr), static_cast<void*>(raw)}) {
            session->rawCallback(reason, data,
                                 data == nullptr ? "(data null)" : "(a zeroed record)");
            if (!session->host().commandsSinceMark().empty()) {
                context.problem("callback() with reason " + std::to_string(reason) + " sent " +
                                quotedShown(session->host().commandsSinceMark().front()) +
                                "; a reason outside 1 to 7 is ignored");
            }
        }
    }
    // From here on the reasons are valid, so commands are allowed as an answer and only the host's
    // own findings count.
    session->revertive(0, 0, "");
    session->button(session->shownPanel().value_or(""), "", "");
    session->query("_events");
    session->timer(1);
    session->rawCallback(RELEASE_TEXT, nullptr, "(data null)");
    for (const int reason : {EVENT_6, EVENT_7}) {
        session->rawCallback(reason, nullptr, "(data null)");
        session->rawCallback(reason, raw, "(a zeroed record)");
    }
    session->destroy();
    context.collect(session->host(), "reasons");
    context.summary = "reasons 1 to 7, and 0, 8, -1 and large values, each as the contract says";
}

void checkParentQueries(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // Separators alone, doubled or missing, quotes, blanks, 8-bit and control bytes, and lengths
    // up to 100007 bytes, to bring out fixed buffers and careless splitting at "=".
    std::vector<std::string> texts = {"",
                                      "_events",
                                      "_commands",
                                      "return=all",
                                      "return=x",
                                      "return",
                                      "=",
                                      "==",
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
    // Gives a.p0.p1 and so on up to .p39=v: 41 names joined by 40 dots, for a panel that keeps a
    // fixed number of parts.
    std::string dotted = "a";
    for (int i = 0; i < 40; ++i) {
        dotted += ".p" + std::to_string(i);
    }
    texts.push_back(dotted + "=v");
    int answered = 0;
    // Starts false, so the first text's block is not held, the second's is, and so on: of the 20
    // texts, up to 10 blocks wait.
    bool hold = false;
    session->query(nullptr);
    for (const std::string& text : texts) {
        // Every other answer block is held while more queries run, and they
        // go back in another order than they came.
        if (session->query(text.c_str(), hold)) {
            ++answered;
        }
        hold = !hold;
    }
    // Takes the newest block first, so they go back in reverse. The loop ends because each release
    // lowers the count by one.
    while (session->heldBlocks() > 0) {
        session->releaseHeld(session->heldBlocks() - 1);
    }
    session->rawCallback(RELEASE_TEXT, nullptr, "(data null)");
    session->destroy();
    context.collect(session->host(), "parent queries");
    context.summary = std::to_string(texts.size() + 1) + " parent queries, " +
                      std::to_string(answered) + " answered, every answer block handed back";
}

void checkButtons(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // The panels and ids the host knows of, and odd ones near them.
    const PanelKnowledge known = knowledgeOf(*session);
    std::vector<std::string> panels = known.panels;
    const std::vector<std::string> near = panelsNear(panels.empty() ? "" : panels.front());
    panels.insert(panels.end(), near.begin(), near.end());
    std::vector<std::string> ids = {"", "Unknown", "with space", "'", std::string(10000, 'i')};
    for (const auto& control : known.controls) {
        ids.push_back(control.second);
    }
    ids.insert(ids.end(), known.askedIds.begin(), known.askedIds.end());
    // Indexes at and past the edge of a 32-bit int, texts that are no number, bare separators and
    // a 10000-digit index, which a panel has to read without overflow.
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
    int events = 0;
    // The product grows fast: 16 commands times at least 5 ids make 80 events or more for each
    // panel, so a new entry in one list adds a whole series of events under the same time limit.
    for (const std::string& panel : panels) {
        for (const std::string& id : ids) {
            for (const std::string& command : commands) {
                session->button(panel, id, command);
                ++events;
            }
        }
    }
    session->advance(1000);
    session->destroy();
    context.collect(session->host(), "button events");
    context.summary = std::to_string(events) + " button events on odd panels, ids and commands";
}

void checkRevertivesAndTimers(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    // The fixed values are used whatever the facility holds; its routers add their device numbers
    // and crosspoint indexes, so that some revertives can match what the panel knows.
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
    // Each index goes to each device, also those taken from another router. With no routers that
    // is 5 * 5 * 6 = 150 revertives, and the 7 timer ids below bring the count to 157.
    for (const std::int32_t device : devices) {
        for (const std::int32_t index : indexes) {
            for (const std::string& text : texts) {
                session->revertive(device, index, text);
                ++events;
            }
        }
    }
    // Ticks sent by hand, whether or not the panel started such a timer; advance() below then runs
    // the timers it did start.
    for (const std::int32_t id : {0, 1, -1, 2, 7, INT_MAX, INT_MIN}) {
        session->timer(id);
        ++events;
    }
    session->advance(10000);
    session->destroy();
    context.collect(session->host(), "revertives and timers");
    context.summary = std::to_string(events) + " revertives and timer ticks, then 10 s of clock";
}

// Leaves the session and its findings to runRandomEvents, which gives back one failure text, so
// there is no host to collect from here.
void checkRandom(CheckContext& context) {
    const RandomRunResult result =
        runRandomEvents(context.factory, context.facility, context.options.folder,
                        context.options.seed, context.options.events, context.trace);
    if (!result.passed) {
        context.problem(result.failure);
    }
    context.summary = std::to_string(result.events) + " random events (seed " +
                      std::to_string(context.options.seed) + "), " +
                      std::to_string(result.commands) + " commands, " +
                      std::to_string(result.oddReplies) + " odd replies, no violation";
}

void checkTeardown(CheckContext& context) {
    // Overwritten by each command, so after destroy() it is the last one sent. It outlives both
    // sessions, as watch refers to it.
    std::string last;
    auto watch = [&last](const std::string& command) { last = command; };
    {
        auto session = std::make_unique<Session>(context.factory, context.facility, context.trace);
        session->host().setCommandObserver(watch);
        session->start(context.options.folder);
        session->destroy();
        context.collect(session->host(), "teardown right after start-up");
        if (last != "AS") {
            context.problem("teardown right after start-up: the last command was " +
                            quotedShown(last) + ", not AS");
        }
    }
    {
        // Teardown with timers running, registrations made and an answer
        // block still held by the host.
        auto session = std::make_unique<Session>(context.factory, context.facility, context.trace);
        session->host().setCommandObserver(watch);
        session->start(context.options.folder);
        exercise(*session);
        session->query("_events", true);
        session->destroy();
        context.collect(session->host(), "teardown after use");
        if (last != "AS") {
            context.problem("teardown after use: the last command was " + quotedShown(last) +
                            ", not AS");
        }
    }
    context.summary = "AS was the last command of each teardown, and nothing followed it";
}

using CheckFunction = void (*)(CheckContext&);

struct Check {
    CheckInfo info;
    CheckFunction run;
};

// Built at the first call and not changed after, so the Check pointers that findCheck and
// chooseChecks give out stay valid for the whole run. The order of the rows is the order of a
// default run. A new check needs only a row here, since checkList and chooseChecks both read this
// table.
const std::vector<Check>& checks() {
    static const std::vector<Check> list = {
        {{"load", "the library loads, its factory builds a panel, and teardown ends with AS"},
         checkLoad},
        {{"null-host", "a panel built with a null host takes every event and is destroyed"},
         checkNullHost},
        {{"empty-folder", "a panel built with an empty folder text"}, checkEmptyFolder},
        {{"two-panels", "two panels of one library are independent"}, checkTwoPanels},
        {{"reasons", "every reason, 0, 8, -1 and large values included"}, checkReasons},
        {{"parent-queries", "parent queries with odd texts: empty, null, long, many dots"},
         checkParentQueries},
        {{"buttons", "button events with unknown ids and empty texts"}, checkButtons},
        {{"revertives-and-timers", "revertives and timer ticks for odd devices and ids"},
         checkRevertivesAndTimers},
        {{"random", "a seeded random sequence of events, with missing, empty and odd replies"},
         checkRandom},
        {{"teardown", "teardown right after start-up and after use"}, checkTeardown},
    };
    return list;
}

const Check* findCheck(const std::string& name) {
    for (const Check& check : checks()) {
        if (name == check.info.name) {
            return &check;
        }
    }
    return nullptr;
}

// Runs one check here; writes its PASS or FAIL line. True when it passed.
bool runHere(const Check& check, const ValidateOptions& options, PanelFactory factory,
             const Facility& facility) {
    Trace trace(stdout, options.verbose ? TraceStyle::full : TraceStyle::none);
    CheckContext context(options, factory, facility, trace);
    check.run(context);
    if (context.problems.empty()) {
        std::printf("PASS %s: %s\n", check.info.name, context.summary.c_str());
        // Flushed at once: a child may still crash after this, for instance while the library is
        // unloaded, and the parent needs the PASS line to say so.
        std::fflush(stdout);
        return true;
    }
    std::printf("FAIL %s: %s\n", check.info.name, context.problems.front().c_str());
    // Further problems, each told once with how often it came.
    std::vector<std::pair<std::string, int>> others;
    // Starts at 1, as the first problem is already on the FAIL line. Only equal neighbours are
    // merged: A, B, B, C, B prints A, then B with 2 times, then C, then B again.
    for (std::size_t i = 1; i < context.problems.size(); ++i) {
        if (!others.empty() && others.back().first == context.problems[i]) {
            ++others.back().second;
        } else {
            others.emplace_back(context.problems[i], 1);
        }
    }
    const std::size_t most = 10;
    for (std::size_t i = 0; i < others.size() && i < most; ++i) {
        if (others[i].second > 1) {
            std::printf("  and %d times: %s\n", others[i].second, others[i].first.c_str());
        } else {
            std::printf("  and: %s\n", others[i].first.c_str());
        }
    }
    if (others.size() > most) {
        std::printf("  and %zu more\n", others.size() - most);
    }
    std::fflush(stdout);
    return false;
}

// Whether `text` holds a line that begins with `start`.
bool hasLineStarting(const std::string& text, const std::string& start) {
    // Steps from line start to line start, since a trace may stand before the result line. In
    // "x\nPASS load: ok" the try at 0 fails, the newline at 1 moves `at` to 2, and that matches.
    // Without a further newline `at` becomes the size and the loop ends.
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) {
            return true;
        }
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return false;
}

// The last `most` lines of `text` that hold anything, each cut short and
// shown as a person reads it.
std::vector<std::string> lastLines(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    std::size_t end = text.size();
    while (end > 0 && lines.size() < most) {
        // Walks backwards. For "a\nb\n" end is 4 and the newline at 3 leaves an empty line, which
        // is skipped; then end is 3 and the line is "b", then end is 1 and it is "a". Each start
        // lies below end, so each round moves left.
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (!line.empty()) {
            // Put at the front, because lines are found last to first but shown in the order
            // written. The cut comes before shown(), so the 200 counts bytes the child wrote.
            lines.insert(lines.begin(),
                         line.size() > 200 ? shown(line.substr(0, 200)) + "..." : shown(line));
        }
        end = start == std::string::npos ? 0 : start;
    }
    return lines;
}

// How a child ended, when that is not the result line it should have given.
std::string howChildEnded(const ChildResult& result, bool saidPass) {
    switch (result.kind) {
        case ChildResult::Kind::exited:
            return "the check ended with exit status " + std::to_string(result.exitCode) +
                   (saidPass ? " after it passed" : " before it gave a result");
        case ChildResult::Kind::crashed:
            return "the panel crashed: " + result.description;
        case ChildResult::Kind::timedOut:
            return "the panel hung: " + result.description;
        case ChildResult::Kind::notStarted:
            break;
    }
    return result.description;
}

enum class ChildVerdict { passed, failed, cannotLoad };

// Passes on what the child of one check printed, and judges how it ended: it
// passed only when it exited with 0 after its PASS line. Any other end that
// the child did not report itself gets a FAIL line here, with how the child
// ended and the last lines it wrote to standard error.
ChildVerdict judgeChild(const Check& check, const ChildResult& result, bool verbose) {
    std::fputs(result.output.c_str(), stdout);
    if (verbose) {
        std::fputs(result.errors.c_str(), stderr);
    }
    const std::string name = check.info.name;
    const bool saidPass = hasLineStarting(result.output, "PASS " + name + ":");
    const bool saidFail = hasLineStarting(result.output, "FAIL " + name + ":");
    if (result.kind == ChildResult::Kind::exited) {
        // Exit 0 alone is not enough: a panel that calls exit(0) halfway leaves no PASS line. Nor
        // is the PASS line alone: a child that prints it and then crashes while unloading falls
        // through to the FAIL line below, and both lines are shown.
        if (result.exitCode == 0 && saidPass) {
            return ChildVerdict::passed;
        }
        if (result.exitCode == kCannotLoad) {
            return ChildVerdict::cannotLoad;
        }
        if (result.exitCode == 1 && saidFail) {
            return ChildVerdict::failed;
        }
    }
    std::printf("FAIL %s: %s\n", name.c_str(), howChildEnded(result, saidPass).c_str());
    const std::vector<std::string> errors = lastLines(result.errors, 5);
    if (!errors.empty()) {
        std::printf("  the last lines it wrote to standard error:\n");
        for (const std::string& line : errors) {
            std::printf("    %s\n", line.c_str());
        }
    }
    std::fflush(stdout);
    return ChildVerdict::failed;
}

// Must stay in step with the options the command line reads: one that changes what a check does
// has to be passed on, or the child would test something other than the heading says. The timeout
// stays with the parent, which hands it to runSelf.
std::vector<std::string> childArguments(const ValidateOptions& options, const std::string& check) {
    std::vector<std::string> arguments = {"validate",
                                          options.library,
                                          "--folder=" + options.folder,
                                          "--seed",
                                          std::to_string(options.seed),
                                          "--events",
                                          std::to_string(options.events),
                                          "--check",
                                          check,
                                          "--child"};
    if (!options.facilityPath.empty()) {
        arguments.push_back("--facility");
        arguments.push_back(options.facilityPath);
    }
    if (options.verbose) {
        arguments.push_back("--verbose");
    }
    return arguments;
}

}  // namespace

const std::vector<CheckInfo>& checkList() {
    static const std::vector<CheckInfo> list = [] {
        std::vector<CheckInfo> infos;
        for (const Check& check : checks()) {
            infos.push_back(check.info);
        }
        return infos;
    }();
    return list;
}

namespace {

// When stopped is set, the load failure counts once in failed, and the checks not run are in
// neither count.
struct Tally {
    int passed = 0;
    int failed = 0;
    bool stopped = false;  // the library cannot be loaded: no other check ran
};

// The checks the options name, every check when they name none; false, with
// the unknown name reported, when one names no check.
bool chooseChecks(const ValidateOptions& options, std::vector<const Check*>& chosen) {
    if (options.checks.empty()) {
        for (const Check& check : checks()) {
            chosen.push_back(&check);
        }
        return true;
    }
    // Names are taken in the order given, and one given twice is run twice. On an unknown name
    // `chosen` may already hold earlier checks, so the caller must not use it after false.
    for (const std::string& name : options.checks) {
        const Check* check = findCheck(name);
        if (check == nullptr) {
            std::fprintf(stderr, "panel-host: no check \"%s\"\n", name.c_str());
            return false;
        }
        chosen.push_back(check);
    }
    return true;
}

// Runs the checks in this process, the child's way or --in-process.
Tally runChecksHere(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                    const Facility& facility) {
    Tally tally;
    // Lives until this function returns, past each runHere, so the panel's code is still loaded
    // when a check destroys its sessions. Unloading it sooner would leave the factory pointer
    // dangling.
    std::unique_ptr<kit::PanelLibrary> library;
    try {
        library = std::make_unique<kit::PanelLibrary>(options.library);
    } catch (const kit::LoadError& error) {
        // front() is valid because chooseChecks does not return true with nothing chosen. In a
        // child it is the one check the parent asked for.
        std::printf("FAIL %s: %s\n", chosen.front()->info.name, error.what());
        std::fflush(stdout);
        tally.failed = 1;
        tally.stopped = true;
        return tally;
    }
    for (const Check* check : chosen) {
        (runHere(*check, options, library->factory(), facility) ? tally.passed : tally.failed) += 1;
    }
    return tally;
}

// Runs each check in a child process of its own.
Tally runChecksInChildren(const std::vector<const Check*>& chosen, const ValidateOptions& options) {
    Tally tally;
    for (const Check* check : chosen) {
        ChildOptions child;
        child.timeoutSeconds = options.timeoutSeconds;
        const ChildResult result = runSelf(childArguments(options, check->info.name), child);
        const ChildVerdict verdict = judgeChild(*check, result, options.verbose);
        // A later child can end this way too; checks that passed before it stay in the tally.
        if (verdict == ChildVerdict::cannotLoad) {
            // Every other check would fail the same way.
            std::printf("-- the library cannot be loaded; the other checks are not run\n");
            ++tally.failed;
            tally.stopped = true;
            return tally;
        }
        (verdict == ChildVerdict::passed ? tally.passed : tally.failed) += 1;
    }
    return tally;
}

void printHeading(const ValidateOptions& options) {
    std::printf("validate %s%s%s, folder \"%s\", seed %llu, %llu random events\n",
                options.library.c_str(), options.facilityPath.empty() ? "" : ", facility ",
                options.facilityPath.c_str(), options.folder.c_str(),
                static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(options.events));
    std::fflush(stdout);
}

}  // namespace

int runValidate(const ValidateOptions& options) {
    std::vector<const Check*> chosen;
    // Comes before anything is printed or loaded, so a mistyped name ends the run at once with 2,
    // not with the 1 of a failed check.
    if (!chooseChecks(options, chosen)) {
        return 2;
    }
    // The parent passes on each child's stdout, so a heading from the child would be repeated for
    // every check. The tally line is kept out of the child for the same reason, by its early
    // return below.
    if (options.child) {
        prepareChildProcess();
    } else {
        printHeading(options);
    }
    Facility facility;
    // The parent loads the facility even when only its children use it, so a bad file ends the run
    // here with 2 instead of failing in each child.
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return 2;
    }
    if (options.child) {
        const Tally tally = runChecksHere(chosen, options, facility);
        // The codes judgeChild reads. stopped is tested first, since a stopped tally has failed at
        // 1 as well and would otherwise give a plain 1.
        return tally.stopped ? kCannotLoad : (tally.failed == 0 ? 0 : 1);
    }
    const Tally tally = options.inProcess ? runChecksHere(chosen, options, facility)
                                          : runChecksInChildren(chosen, options);
    std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}

}  // namespace vorn::panelhost
