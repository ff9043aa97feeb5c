/*
 * Turns lines of the command language into host events or handler calls and carries them out on a
 * session. readLine looks the verb up in a table, splits or keeps what follows, and gives back
 * either an event or a handler call whose arguments were checked. The static checks and runLine
 * share it, so a line is judged by the same rules before a run and during it. An event line first
 * resets what the expectations look at, then is delivered, while the command observer collects
 * what the panel sends. The expect lines after it walk those commands and the host's violations
 * with two cursors, so their order matters.
 */
#include "script/script.h"

#include <algorithm>
#include <climits>

#include "kit/numbers.h"
#include "script/verb.h"
#include "text/counted.h"
#include "text/line_words.h"
#include "text/located_message.h"
#include "text/nearest_word.h"
#include "text/wrong_input.h"

namespace vorn::panelhost {

// Exactly one half of the reading is filled: the value, or a problem that names the range and the
// form. `least` is the lower bound: INT32_MIN lets negative numbers through, 0 refuses them.
NumberReading readNumber(std::string_view word, const char* form, std::int32_t least) {
    NumberReading reading;
    reading.value = kit::wholeNumber(word, least, INT32_MAX);
    if (!reading.value) {
        reading.problem =
            kit::notAWholeNumber("", word, least, INT32_MAX) + " (write " + form + ")";
    }
    return reading;
}

// A text that cannot be read is reported whether or not it is required. A text that is merely
// missing is a problem only when `required` is set; otherwise the caller has to look at
// text.present.
TextReading readTextArgument(std::string_view rest, const char* form, bool required) {
    TextReading reading{readText(rest), std::string()};
    if (!reading.text.error.empty()) {
        reading.problem = reading.text.error + " (write " + form + ")";
    } else if (required && !reading.text.present) {
        // Something can still stand in the rest although no text was found, such as a comment, so
        // the trimmed rest goes to commentHint for the message.
        reading.problem = std::string("write ") + form + commentHint(trimmed(rest));
    }
    return reading;
}

std::string textProblem(std::string_view rest, const char* form, bool required) {
    return readTextArgument(rest, form, required).problem;
}

// The empty problem marks success; readLine passes it on as its own result.
EventReading eventRead(HostEvent event) {
    return EventReading{std::move(event), std::string()};
}

// The event stays unset, so a line with a problem cannot be delivered by a caller that tests the
// event alone.
EventReading lineProblem(std::string problem) {
    return EventReading{std::nullopt, std::move(problem)};
}

namespace {

// The first word of a line and the rest after the blanks that follow it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view line) {
    // Both views point into the caller's line and must not outlive it. Quotes mean nothing here:
    // "tick  50" gives "tick" and "50", and an empty line gives two empty views.
    std::size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
        ++end;
    }
    std::string_view rest = line.substr(end);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    return {line.substr(0, end), rest};
}

// The line without its line end and leading blanks.
std::string_view withoutEnds(std::string_view line) {
    // The '\n' has to go first, or a '\r' before it would not be the last character. "  tick
    // 5\r\n" becomes "tick 5"; blanks at the end of the line stay.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    return line;
}

// Added to the failure of an expect line whose text readText cut at a comment, since the cut may
// be why it did not match.
const char* const kCommentHint =
    " (a '#' after a blank starts a comment: write the text between double quotes to keep it)";

// Used for the messages of the reader; the verb table spells the same form out for help, so the
// two have to be changed together.
const char* const kRevertiveForm = "revertive DEVICE INDEX TEXT";

// The words of a revertive line: its device, its index and its TEXT.
struct RevertiveWords {
    std::string_view device;
    std::string_view index;
    std::string_view text;
};
// Splits off two words and leaves the rest untouched, so that quotes and blanks in TEXT reach
// readText as written. 5 12 "a b" gives 5, 12 and "a b" with its quotes; missing words come out
// empty.
RevertiveWords revertiveWords(std::string_view rest) {
    const auto [device, afterDevice] = firstWord(rest);
    const auto [index, text] = firstWord(afterDevice);
    return RevertiveWords{device, index, text};
}

// Whether the facility declares the control a button goes to; a facility
// that declares no control at all knows of none, and says nothing.
bool facilityKnows(const Facility& facility, const event::Button& button) {
    if (facility.controls.empty() && facility.lists.empty()) {
        return true;
    }
    // Panel and ID have to match together, as the same ID may stand on several panels. The lambda
    // is generic so that it serves both controls and lists.
    const auto named = [&button](const auto& control) {
        return control.panel == button.panel && control.id == button.id;
    };
    return std::any_of(facility.controls.begin(), facility.controls.end(), named) ||
           std::any_of(facility.lists.begin(), facility.lists.end(), named);
}

// A pick in the shown list, which the runner names.
EventReading readPick(const ScriptRunner::Line& line) {
    // Zero and negative entries are read too: only the form of the number is judged here, as the
    // list is not known yet.
    const NumberReading entry = readNumber(line.word(0), "pick N", INT32_MIN);
    if (!entry.value) {
        return lineProblem(entry.problem);
    }
    // Panel and ID stay empty until placePick replaces the whole button by one made for the shown
    // list; the entry is what it carries over.
    return eventRead(event::Button{std::string(), std::string(),
                                   pickCommand(std::to_string(*entry.value)),
                                   event::Button::Way::pick, *entry.value});
}

// A press on the shown panel, which the runner names.
EventReading readPress(const ScriptRunner::Line& line) {
    // The ID is final here, and placePress fills in the panel just before delivery. Until then the
    // empty panel stands for "the shown one".
    return eventRead(event::Button::press(std::string(), line.word(0)));
}

// The table admits two or three words, so a size other than 3 means that COMMAND was left out, and
// the command is then empty.
EventReading readButton(const ScriptRunner::Line& line) {
    return eventRead(event::Button::plain(line.word(0), line.word(1),
                                          line.words.size() == 3 ? line.word(2) : ""));
}

// Works on the raw rest of the line, not on split words, because TEXT may hold blanks. The parts
// are judged from left to right and the first problem is the one reported.
EventReading readRevertive(const ScriptRunner::Line& line) {
    const RevertiveWords words = revertiveWords(line.rest);
    // A '#' that begins the device or the index starts a comment there.
    for (const std::string_view word : {words.device, words.index}) {
        if (!word.empty() && word.front() == '#') {
            return lineProblem(std::string("write ") + kRevertiveForm + commentHint(word));
        }
    }
    // This covers a missing device as well, since an index is found only after a device.
    // "revertive 5" stops here.
    if (words.index.empty()) {
        return lineProblem(std::string("write ") + kRevertiveForm);
    }
    const NumberReading device = readNumber(words.device, kRevertiveForm, INT32_MIN);
    if (!device.value) {
        return lineProblem(device.problem);
    }
    const NumberReading index = readNumber(words.index, kRevertiveForm, INT32_MIN);
    if (!index.value) {
        return lineProblem(index.problem);
    }
    // TEXT may be left out: "revertive 5 12" is not reported as a problem.
    const TextReading text = readTextArgument(words.text, kRevertiveForm, false);
    if (!text.problem.empty()) {
        return lineProblem(text.problem);
    }
    return eventRead(event::Revertive{*device.value, *index.value, text.text.text});
}

// Shared by the reader and the verb table, so that messages and help show the same form.
const char* const kRouteForm = "route DEVICE DEST SOURCE";

// A route from outside the panel; which crosspoints the facility knows is
// checked against it apart (routeProblem), as the line alone cannot tell.
EventReading readRoute(const ScriptRunner::Line& line) {
    std::int32_t numbers[3] = {};
    // word() does not check its index; the table's words(3, 3) makes readLine refuse any other
    // number of words before this runs. "route 1 4 7" gives device 1, destination 4 and source 7.
    for (std::size_t at = 0; at < 3; ++at) {
        const NumberReading number = readNumber(line.word(at), kRouteForm, INT32_MIN);
        if (!number.value) {
            return lineProblem(number.problem);
        }
        numbers[at] = *number.value;
    }
    return eventRead(event::Route{numbers[0], numbers[1], numbers[2]});
}

// The least value is 0, so "tick 0" is read and "tick -1" is a problem: the clock cannot be turned
// back by a line.
EventReading readTick(const ScriptRunner::Line& line) {
    const NumberReading ms = readNumber(line.word(0), "tick MS", 0);
    return ms.value ? eventRead(event::Tick{*ms.value}) : lineProblem(ms.problem);
}

// The whole 32-bit range is accepted, negative IDs too; whether such a timer runs is not asked.
EventReading readTimer(const ScriptRunner::Line& line) {
    const NumberReading id = readNumber(line.word(0), "timer ID", INT32_MIN);
    return id.value ? eventRead(event::Timer{*id.value}) : lineProblem(id.problem);
}

// A bare "query" is not a problem, because TEXT is not required.
EventReading readQuery(const ScriptRunner::Line& line) {
    const TextReading text = readTextArgument(line.rest, "query TEXT", false);
    return text.problem.empty() ? eventRead(event::Query{text.text.text})
                                : lineProblem(text.problem);
}

EventReading readQuit(const ScriptRunner::Line&) {
    return eventRead(event::Destroy{});
}

// Runs inside readLine, so by the time the handler reads the line again its text is known to be
// present and readable.
std::string checkExpect(const ScriptRunner::Line& line) {
    return textProblem(line.rest, "expect TEXT", true);
}

std::string checkExpectInEvent(const ScriptRunner::Line& line) {
    return textProblem(line.rest, "expect-in-event TEXT", true);
}

// A missing TEXT has a meaning of its own here, no answer at all, so it must not be refused.
std::string checkExpectAnswer(const ScriptRunner::Line& line) {
    return textProblem(line.rest, "expect-answer [TEXT]", false);
}

// PROPERTY=VALUE: where its '=' stands, or npos when it is no assignment.
std::size_t equalsOf(const std::string& assignment) {
    // A '=' in front leaves no property name, so "=5" is no assignment. The first '=' splits:
    // "a=b=c" is property a with value b=c, and "a=" is a with an empty value.
    const std::size_t equals = assignment.find('=');
    return equals == 0 ? std::string::npos : equals;
}

// expectState splits the word without testing it again, so this check has to refuse whatever
// equalsOf cannot split.
std::string checkExpectState(const ScriptRunner::Line& line) {
    if (equalsOf(line.word(2)) == std::string::npos) {
        return "write expect-state PANEL ID PROPERTY=VALUE; " + briefQuoted(line.word(2)) +
               " is not PROPERTY=VALUE";
    }
    return std::string();
}

std::string checkExpectViolation(const ScriptRunner::Line& line) {
    return textProblem(line.rest, "expect-violation TEXT", true);
}

// The help handler uses the verb it finds without a null test and relies on this check having
// refused unknown names. Replay verbs are accepted too, as verbNames lists both tables.
std::string checkHelp(const ScriptRunner::Line& line) {
    if (line.words.empty()) {
        return std::string();
    }
    for (const std::string& name : ScriptRunner::verbNames()) {
        if (name == line.word(0)) {
            return std::string();
        }
    }
    return "help: no verb " + briefQuoted(line.word(0)) +
           didYouMean(line.word(0), ScriptRunner::verbNames(), " (help lists the verbs)");
}

}  // namespace

// Adding a verb takes one entry here. A function that reads an event makes the line deliver one; a
// LineHandler is run instead, with an optional check that readLine calls first. Verbs that take
// the rest parse it themselves, while the others get split words whose number readLine has already
// tested. The order of entries is the order in the help text.
const std::vector<ScriptRunner::Verb>& ScriptRunner::userVerbs() {
    static const std::vector<Verb> table = {
        {"pick", "pick N", "pick entry N of the shown panel's list (its command index=N)",
         VerbKind::event, VerbArguments::words(1, 1), &readPick},
        {"press", "press ID", "a button event of control ID on the shown panel, empty command",
         VerbKind::event, VerbArguments::words(1, 1), &readPress},
        {"button", "button PANEL ID [COMMAND]", "a button event; COMMAND as the control reports it",
         VerbKind::event, VerbArguments::words(2, 3), &readButton},
        {"revertive", "revertive DEVICE INDEX TEXT", "a revertive; TEXT is the rest of the line",
         VerbKind::event, VerbArguments::rest(), &readRevertive},
        {"route", kRouteForm,
         "router DEVICE routes SOURCE to DEST from outside the panel, with its revertive",
         VerbKind::event, VerbArguments::words(3, 3), &readRoute},
        {"tick", "tick MS", "advance the clock MS ms, ticking the running timers", VerbKind::event,
         VerbArguments::words(1, 1), &readTick},
        {"timer", "timer ID", "a tick of timer ID, running or not", VerbKind::event,
         VerbArguments::words(1, 1), &readTimer},
        {"query", "query TEXT", "a parent query; TEXT is the rest of the line", VerbKind::event,
         VerbArguments::rest(), &readQuery},
        {"quit", "quit", "destroy the panel (in the prompt: and leave)", VerbKind::event,
         VerbArguments::none(), &readQuit},
        {"expect", "expect TEXT", "the panel's next command of this event is exactly TEXT",
         VerbKind::check, VerbArguments::rest(), LineHandler{&ScriptRunner::expect, checkExpect}},
        {"expect-in-event", "expect-in-event TEXT",
         "some command of this event, in any place, is exactly TEXT", VerbKind::check,
         VerbArguments::rest(), LineHandler{&ScriptRunner::expectInEvent, checkExpectInEvent}},
        {"expect-end", "expect-end", "the panel sent no command beyond those expected",
         VerbKind::check, VerbArguments::none(), LineHandler{&ScriptRunner::expectEnd}},
        {"expect-answer", "expect-answer [TEXT]",
         "the last parent query was answered with TEXT; without TEXT: with none (null)",
         VerbKind::check, VerbArguments::rest(),
         LineHandler{&ScriptRunner::expectAnswer, checkExpectAnswer}},
        {"expect-state", "expect-state PANEL ID PROPERTY=VALUE",
         "the host holds VALUE for PROPERTY of control ID on PANEL", VerbKind::check,
         VerbArguments::words(3, 3), LineHandler{&ScriptRunner::expectState, checkExpectState}},
        {"expect-violation", "expect-violation TEXT",
         "the next breach of the contract in this event is exactly TEXT (then it does not fail "
         "the run)",
         VerbKind::check, VerbArguments::rest(),
         LineHandler{&ScriptRunner::expectViolation, checkExpectViolation}},
        {"show", "show", "layouts, controls, lists, crosspoints, registrations, timers",
         VerbKind::check, VerbArguments::none(), LineHandler{&ScriptRunner::show}},
        {"help", "help [VERB]", "every verb, or one", VerbKind::check, VerbArguments::words(0, 1),
         LineHandler{&ScriptRunner::help, checkHelp}},
    };
    return table;
}

const std::vector<ScriptRunner::Verb>& ScriptRunner::verbs() {
    // Built once, on first use, and constant from then on, which is why verbNamed may hand out
    // pointers into it.
    static const std::vector<Verb> table = [] {
        std::vector<Verb> all = userVerbs();
        all.insert(all.end(), replayVerbs().begin(), replayVerbs().end());
        return all;
    }();
    return table;
}

// The match is exact, with no abbreviations and no folding of case. Null means an unknown verb,
// which also covers an empty name; a found entry stays valid for the whole run.
const ScriptRunner::Verb* ScriptRunner::verbNamed(std::string_view name) {
    for (const Verb& verb : verbs()) {
        if (name == verb.name) {
            return &verb;
        }
    }
    return nullptr;
}

std::string ScriptRunner::helpText() {
    // Goes over a table once for each section, taking either the event verbs or all the others, so
    // an entry lands in exactly one section.
    const auto lines = [](const std::vector<Verb>& table, bool events) {
        std::string text;
        for (const Verb& verb : table) {
            if ((verb.kind == VerbKind::event) == events) {
                std::string form = verb.form;
                // Pads the form to 38 characters so that the descriptions line up: "pick N" has 6
                // and gets 32 blanks. A longer form is not cut, but a form needs to stay under 38
                // to keep a gap before its description.
                form.resize(form.size() < 38 ? 38 : form.size(), ' ');
                text += "  " + form + verb.what + "\n";
            }
        }
        return text;
    };
    return "Host events (each is one call into the panel, then the revertives it causes):\n" +
           lines(userVerbs(), true) + "Checks and state:\n" + lines(userVerbs(), false) +
           "An expectation looks at what the panel did since the last event line began (at the "
           "prompt,\nthe timer ticks after it too). The shown panel is the one the panel showed "
           "its layout under.\nA word with spaces stands between double quotes. A '#' that "
           "begins a word starts a comment.\nA TEXT that holds \" #\", blanks at its ends or "
           "control bytes stands between double quotes,\nwhere \\\" is a double quote, \\\\ a "
           "backslash and \\xNN the byte NN.\n\nReplay verbs (validate writes these into its "
           "replay scripts):\n" +
           lines(replayVerbs(), true) + lines(replayVerbs(), false);
}

// Gives the names in table order, the everyday verbs before the replay verbs; the suggestions for
// a mistyped verb draw on them.
std::vector<std::string> ScriptRunner::verbNames() {
    std::vector<std::string> names;
    for (const Verb& verb : verbs()) {
        names.emplace_back(verb.name);
    }
    return names;
}

// Looks at the verb alone: "tick abc" counts as an event line although it cannot be read.
bool ScriptRunner::isEventLine(std::string_view line) {
    const Verb* verb = verbNamed(firstWord(withoutEnds(line)).first);
    return verb != nullptr && verb->kind == VerbKind::event;
}

bool ScriptRunner::callsAPanel(std::string_view line) {
    const Verb* verb = verbNamed(firstWord(withoutEnds(line)).first);
    if (verb == nullptr) {
        return false;
    }
    // A verb without a LineHandler reads an event and so reaches the panel. Of those with a
    // handler, only `other` counts, so a new handler that calls into a panel has to be added to
    // this test.
    const auto* handler = std::get_if<LineHandler>(&verb->does);
    return handler == nullptr || handler->run == &ScriptRunner::other;
}

// Goes by the first six letters of the name, so a new verb that begins with "expect" is counted,
// reported to the listener and acknowledged without further changes.
bool ScriptRunner::isExpectation(const Verb& verb) {
    return std::string_view(verb.name).substr(0, 6) == "expect";
}

bool ScriptRunner::isExpectationLine(std::string_view line) {
    const Verb* verb = verbNamed(firstWord(withoutEnds(line)).first);
    return verb != nullptr && isExpectation(*verb);
}

ScriptRunner::ScriptRunner(Session& session, Trace& trace)
    : session_(session),
      trace_(trace),
      known_(KnownCrosspoints::of(session.host().state().facility())) {
    // The observer holds `this`, so the runner must stay where it is while registered; that is why
    // it cannot be copied. Commands are appended as they arrive, also between event lines.
    session_.host().setCommandObserver(
        [this](const std::string& command) { sent_.push_back(command); });
}

ScriptRunner::~ScriptRunner() {
    // Without this the host would go on calling an observer whose runner is gone. The session
    // therefore has to outlive the runner.
    session_.host().setCommandObserver(nullptr);
}

// Returns the outcome it was given, so that a handler can report and leave in one return
// statement.
ScriptRunner::Outcome ScriptRunner::report(const Location& where, const Failure& failure) {
    lastFailure_ = writeFailure(trace_, where, failure);
    return failure.outcome;
}

// Needs no runner, so a line can be reported before one exists; the lastFailure of a runner is not
// touched.
void ScriptRunner::writeUnreadable(Trace& trace, const Location& where, const std::string& what) {
    noteWrongInput(where.text() + ": " + what);
    writeFailure(trace, where, Failure{Outcome::wrongInput, what, std::nullopt, std::nullopt});
}

std::string ScriptRunner::writeFailure(Trace& trace, const Location& where,
                                       const Failure& failure) {
    const std::string text = where.text() + ": " + failure.what;
    std::vector<TraceField> fields = {TraceField::text("text", text),
                                      TraceField::text("file", where.file),
                                      TraceField::number("line", where.line)};
    // Only expectations carry these two fields. A null "actual" says that nothing came, which
    // differs from an empty command or value.
    if (failure.expected) {
        fields.push_back(TraceField::text("expected", *failure.expected));
        fields.push_back(failure.actual ? TraceField::text("actual", *failure.actual)
                                        : TraceField::textOrNull("actual", nullptr));
    }
    // A line that cannot be read is an error of the input, not a failure of
    // the panel.
    const bool unreadable = failure.outcome == Outcome::wrongInput;
    if (unreadable) {
        fields.push_back(TraceField::boolean("wrongInput", true));
    }
    // The error goes out as a located message and the failure as plain text, but the fields hold
    // the same `text` in both cases, and that is what is returned.
    if (unreadable) {
        trace.write(TraceKind::error, locatedMessage(where, Severity::error, failure.what), fields);
    } else {
        trace.write(TraceKind::failure, text, fields);
    }
    return text;
}

// For failures with nothing to compare, such as a panel that is gone; the trace then has no
// "expected" field.
ScriptRunner::Outcome ScriptRunner::fail(const Location& where, const std::string& what) {
    return report(where, Failure{Outcome::failed, what, std::nullopt, std::nullopt});
}

ScriptRunner::Outcome ScriptRunner::failExpected(const Location& where, const std::string& what,
                                                 std::string_view expected,
                                                 const std::optional<std::string>& actual) {
    return report(where, Failure{Outcome::failed, what, std::string(expected), actual});
}

ScriptRunner::Outcome ScriptRunner::wrongInput(const Location& where, const std::string& what) {
    return report(where, Failure{Outcome::wrongInput, what, std::nullopt, std::nullopt});
}

// Writes the failure itself, so a caller that gets false only has to return `failed` and must not
// report again.
bool ScriptRunner::needsPanel(const Line& line, const char* verb) {
    if (session_.alive()) {
        return true;
    }
    fail(line.where, std::string(verb) + ": the panel is gone");
    return false;
}

// Has to run before the event is delivered, or the commands it causes would be thrown away. The
// commands belong to the runner and are cleared; the violations belong to the host, so only the
// cursor moves: after 4 violations it stands at 4, and the next one is the first that can be
// expected.
void ScriptRunner::beginEventLine() {
    sent_.clear();
    cursor_ = 0;
    violationCursor_ = session_.host().violations().size();
}

std::string ScriptRunner::readLine(std::string_view line, const Verb*& verb, Line& arguments,
                                   std::optional<HostEvent>& event) {
    const auto [name, rest] = firstWord(line);
    // Set before anything can fail, so the caller has the verb whenever no problem comes back.
    // With an unknown verb it is null.
    verb = verbNamed(name);
    if (verb == nullptr) {
        return "unknown verb " + briefQuoted(name) +
               didYouMean(name, verbNames(), " (help lists the verbs)");
    }
    arguments.rest = rest;
    if (verb->takes.asWords) {
        LineWords split = splitLine(rest);
        if (!split.error.empty()) {
            return split.error;
        }
        // A word taken for a comment may be why there are too few, so the hint is given here and
        // not where there are too many.
        if (split.words.size() < verb->takes.least) {
            return std::string("write ") + verb->form + commentHint(split.commentWord);
        }
        if (split.words.size() > verb->takes.most) {
            return std::string("write ") + verb->form;
        }
        arguments.words = std::move(split.words);
    }
    // The reader builds the event now but does not deliver it, which is what lets the static
    // checks use this path without a panel.
    if (const EventReader* reader = std::get_if<EventReader>(&verb->does)) {
        EventReading reading = (*reader)(arguments);
        event = std::move(reading.event);
        return reading.problem;
    }
    // Only the check is called here; the handler itself runs later, from carryOut. A handler
    // without a check has nothing that could be wrong with its line.
    const LineHandler& handler = std::get<LineHandler>(verb->does);
    return handler.check == nullptr ? std::string() : handler.check(arguments);
}

std::string ScriptRunner::problemOf(std::string_view rawLine, const KnownCrosspoints* known) {
    const std::string_view line = withoutEnds(rawLine);
    if (line.empty() || line.front() == '#') {
        return std::string();
    }
    // Line holds a reference to its location, so one has to live as long as the arguments do, even
    // though no place is reported here.
    const Location nowhere;
    const Verb* verb = nullptr;
    Line arguments{{}, {}, nowhere};
    std::optional<HostEvent> event;
    const std::string problem = readLine(line, verb, arguments, event);
    // A route is tested only when the line could be read, so the first problem found is the one
    // given.
    return problem.empty() && known != nullptr ? routeProblem(event, *known) : problem;
}

// An unset event and an event of another kind are both no problem, so callers may pass on whatever
// readLine left.
std::string ScriptRunner::routeProblem(const std::optional<HostEvent>& event,
                                       const KnownCrosspoints& known) {
    const event::Route* route = event ? std::get_if<event::Route>(&*event) : nullptr;
    if (route == nullptr) {
        return std::string();
    }
    const std::string problem = known.problemOf(route->device, route->destination, route->source);
    return problem.empty() ? problem : "route: " + problem;
}

EventReading ScriptRunner::eventOf(std::string_view rawLine) {
    const std::string_view line = withoutEnds(rawLine);
    if (line.empty() || line.front() == '#') {
        // Unlike problemOf, which accepts such a line, this has to refuse it because the caller
        // wants an event.
        return lineProblem("a blank line or a comment delivers no event");
    }
    const Location nowhere;
    const Verb* verb = nullptr;
    Line arguments{{}, {}, nowhere};
    EventReading reading;
    reading.problem = readLine(line, verb, arguments, reading.event);
    // "expect" and "show" read well but leave the event unset. The verb cannot be null here, as an
    // unknown one would have given a problem.
    if (reading.problem.empty() && !reading.event) {
        reading.problem = std::string(verb->name) + " delivers no event";
    }
    return reading;
}

void ScriptRunner::count(const Verb& verb, Outcome outcome, std::string_view line,
                         const Location& where) {
    // Covers event lines as well as expectations, so a failed expect line is kept in both
    // failedLines and failedExpectations.
    if (outcome == Outcome::failed) {
        tally_.failedLines.push_back(where);
    }
    if (!isExpectation(verb)) {
        return;
    }
    ++tally_.expectations;
    // Told of expectations whether met or not, and before the acknowledgement is written.
    if (expectationListener_) {
        expectationListener_(verb.name, trimmed(line), outcome == Outcome::done);
    }
    if (outcome == Outcome::failed) {
        tally_.failedExpectations.push_back(where);
    } else if (acknowledgeMet_) {
        const std::string text = "ok  " + shown(trimmed(line));
        trace_.writeMessage(
            TraceKind::info, Tone::plain, text,
            {TraceField::text("text", text), TraceField::text("file", where.file),
             TraceField::number("line", where.line), TraceField::boolean("met", true)});
    }
}

ScriptRunner::Outcome ScriptRunner::runLine(std::string_view rawLine, const Location& where) {
    const std::string_view line = withoutEnds(rawLine);
    if (line.empty() || line.front() == '#') {
        return Outcome::done;
    }
    const Verb* verb = nullptr;
    Line arguments{{}, {}, where};
    std::optional<HostEvent> event;
    // Returns before count, so an unreadable line shows up neither in the tally nor at the
    // expectation listener.
    if (const std::string problem = readLine(line, verb, arguments, event); !problem.empty()) {
        return wrongInput(where, problem);
    }
    // Needs the facility, which readLine does not have, so it is a step of its own; a route to an
    // unknown crosspoint is wrong input and not a failure of the panel.
    if (const std::string problem = routeProblem(event, known_); !problem.empty()) {
        return wrongInput(where, problem);
    }
    const Outcome outcome = carryOut(*verb, std::move(event), arguments);
    count(*verb, outcome, line, where);
    return outcome;
}

ScriptRunner::Outcome ScriptRunner::carryOut(const Verb& verb, std::optional<HostEvent> event,
                                             const Line& line) {
    // Checks still run once the panel is gone, so a script can look at what came of "quit".
    if (verb.kind == VerbKind::event && !needsPanel(line, verb.name)) {
        return Outcome::failed;
    }
    if (event) {
        return runEvent(std::move(*event), line);
    }
    // Reached only without an event. A verb with an event reader has filled one in by now, so the
    // variant holds a LineHandler here and std::get does not throw.
    return (this->*std::get<LineHandler>(verb.does).run)(line);
}

ScriptRunner::Outcome ScriptRunner::runEvent(HostEvent event, const Line& line) {
    // Comes before beginEventLine, so when the event cannot be placed, the commands of the
    // previous event stay for the next expect lines.
    if (const std::string problem = placeOnHost(event); !problem.empty()) {
        return fail(line.where, problem);
    }
    noteUnknownControl(event);
    if (eventLineListener_) {
        eventLineListener_();
    }
    beginEventLine();
    // The panel's commands reach sent_ through the observer during this call, so they are complete
    // for the expect lines that follow.
    const EventResult result = session_.deliver(event);
    // Kept apart from the commands and not reset by later event lines: expect-answer may follow a
    // "tick" that came after the query.
    if (std::holds_alternative<event::Query>(event)) {
        lastAnswer_ = result.answer;
        ++queries_;
    }
    if (std::holds_alternative<event::Rebuild>(event) && !result.built) {
        return fail(line.where, "rebuild: the factory returned no panel");
    }
    return Outcome::done;
}

// Changes the event in place, and only for buttons; a hand-back is merely checked. An empty result
// means that it can be delivered.
std::string ScriptRunner::placeOnHost(HostEvent& event) const {
    if (event::Button* button = std::get_if<event::Button>(&event)) {
        return placeButton(*button);
    }
    const event::HandBack* handBack = std::get_if<event::HandBack>(&event);
    // `held` counts from 0: with 2 blocks held, 0 and 1 pass and 2 is refused. A hand-back that
    // names no block is not checked.
    if (handBack != nullptr && handBack->held && *handBack->held >= session_.heldBlocks()) {
        return "hand-back: the host holds " + counted(session_.heldBlocks(), "answer block");
    }
    return std::string();
}

void ScriptRunner::noteUnknownControl(const HostEvent& event) {
    const event::Button* button = std::get_if<event::Button>(&event);
    // A pick is left out because its list came from the session and was not typed. This has to run
    // after placeOnHost, or a press would be looked up with an empty panel.
    if (button != nullptr && button->way != event::Button::Way::pick &&
        !facilityKnows(session_.host().state().facility(), *button)) {
        session_.host().note("the facility has no control " + briefQuoted(button->id) +
                             " on panel " + briefQuoted(button->panel));
    }
}

std::string ScriptRunner::placeButton(event::Button& button) const {
    switch (button.way) {
        case event::Button::Way::pick:
            return placePick(button);
        case event::Button::Way::press:
            return placePress(button);
        // The line named the panel itself, so nothing is left to fill in.
        case event::Button::Way::button:
            break;
    }
    return std::string();
}

std::string ScriptRunner::placePick(event::Button& button) const {
    const std::optional<ListControl> list = session_.shownList();
    if (!list) {
        // Tells two causes apart: a shown panel without a declared list, and no layout shown so
        // far. Each message names a way out.
        const std::optional<std::string> panel = session_.shownPanel();
        return panel ? "pick: the facility has no list on panel " + briefQuoted(*panel) +
                           " (declare one with list PANEL ID, or write button PANEL ID index=N)"
                     : std::string(
                           "pick: the panel has shown no layout, so there is no list to "
                           "pick in (write button PANEL ID index=N)");
    }
    // The entry is read from the old button before the assignment overwrites it.
    button = event::Button::pick(*list, button.entry);
    return std::string();
}

std::string ScriptRunner::placePress(event::Button& button) const {
    const std::optional<std::string> panel = session_.shownPanel();
    if (!panel) {
        return "press: the panel has shown no layout to press in (write button PANEL ID)";
    }
    button.panel = *panel;
    return std::string();
}

ScriptRunner::Outcome ScriptRunner::show(const Line&) {
    session_.host().showState();
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::help(const Line& line) {
    if (line.words.empty()) {
        std::fputs(helpText().c_str(), helpOut_);
        return Outcome::done;
    }
    // Not null: checkHelp has already refused a name that is in neither table.
    const Verb* verb = verbNamed(line.word(0));
    std::fprintf(helpOut_, "%s: %s\n", verb->form, verb->what);
    return Outcome::done;
}

// Compares the text with the one command at the cursor, so a run of expect lines checks the order
// of the commands as well as their text. For a match in any place there is expectInEvent.
ScriptRunner::Outcome ScriptRunner::expect(const Line& line) {
    const LineText read = readText(line.rest);
    const std::string& text = read.text;
    const std::string hint = read.cutAtComment ? kCommentHint : "";
    if (cursor_ >= sent_.size()) {
        return failExpected(line.where,
                            "expected " + briefQuoted(text) +
                                ", but the panel sent nothing more (" +
                                counted(sent_.size(), "command") + " in this event)" + hint,
                            text, std::nullopt);
    }
    const std::string& actual = sent_[cursor_];
    if (actual != text) {
        // With A and B sent, "expect X" fails on A. When going on, the next line is compared with
        // B; otherwise it is compared with A again.
        cursor_ += goingOn_ ? 1 : 0;
        return failExpected(
            line.where,
            "expected " + briefQuoted(text) + ", but the panel sent " + briefQuoted(actual) + hint,
            text, actual);
    }
    ++cursor_;
    return Outcome::done;
}

// Leaves the cursor alone: a command found here is still not taken, so a later expect-end reports
// it unless an expect line takes it.
ScriptRunner::Outcome ScriptRunner::expectInEvent(const Line& line) {
    const LineText read = readText(line.rest);
    const std::string& text = read.text;
    if (std::find(sent_.begin(), sent_.end(), text) != sent_.end()) {
        return Outcome::done;
    }
    // The failure names each command; its "actual" field holds them a line each.
    std::string commands;
    std::string actual;
    for (const std::string& command : sent_) {
        commands += (commands.empty() ? "" : ", ") + briefQuoted(command);
        actual += (actual.empty() ? "" : "\n") + command;
    }
    const std::string hint = read.cutAtComment ? kCommentHint : "";
    return failExpected(
        line.where,
        "expected " + briefQuoted(text) + " among the commands of this event, but " +
            (sent_.empty()
                 ? std::string("the panel sent none")
                 : "the panel sent " + counted(sent_.size(), "command") + ": " + commands) +
            hint,
        text, sent_.empty() ? std::nullopt : std::optional<std::string>(actual));
}

// Names only the first command not yet taken and does not move the cursor, so running it again
// gives the same result until another line takes a command.
ScriptRunner::Outcome ScriptRunner::expectEnd(const Line& line) {
    if (cursor_ < sent_.size()) {
        return failExpected(
            line.where,
            "expected no further command, but the panel sent " + briefQuoted(sent_[cursor_]), "",
            sent_[cursor_]);
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expectAnswer(const Line& line) {
    const LineText read = readText(line.rest);
    // The stored answer is unset both before the first query and after a query that got none; the
    // counter tells the two apart.
    if (queries_ == 0) {
        return fail(line.where, "expect-answer: no parent query came before this line");
    }
    const std::optional<std::string> expected =
        read.present ? std::optional<std::string>(read.text) : std::nullopt;
    // An unset answer equals only an unset expectation, so an empty answer and no answer do not
    // match.
    if (lastAnswer_ != expected) {
        return failExpected(
            line.where,
            "expected " +
                (expected ? "the answer " + briefQuoted(*expected) : std::string("no answer")) +
                " to the last parent query, but it was " +
                (lastAnswer_ ? "answered with " + briefQuoted(*lastAnswer_)
                             : std::string("not answered (null)")),
            read.text, lastAnswer_);
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expectState(const Line& line) {
    const std::string& panel = line.word(0);
    const std::string& id = line.word(1);
    const std::string& assignment = line.word(2);
    // checkExpectState has made sure that a '=' was found. Without that, npos + 1 would wrap to 0
    // and the whole word would be taken as the value.
    const std::size_t equals = equalsOf(assignment);
    const std::string property = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const std::string control = "control " + briefQuoted(id) + " on panel " + briefQuoted(panel);
    // Asked first, so that a missing control gets its own message and is not reported as a missing
    // property.
    if (session_.host().state().findControl(panel, id) == nullptr) {
        return failExpected(line.where,
                            "expected " + briefQuoted(value) + " for " + briefQuoted(property) +
                                " of " + control + ", but the host holds no such control",
                            value, std::nullopt);
    }
    const std::optional<std::string> actual = session_.host().state().property(panel, id, property);
    // Looks at the state as it is now, not at the last event. A missing property compares unequal
    // to any value, even an empty one.
    if (actual != value) {
        return failExpected(line.where,
                            "expected " + briefQuoted(value) + " for " + briefQuoted(property) +
                                " of " + control + ", but " +
                                (actual ? "it is " + briefQuoted(*actual)
                                        : std::string("the control has no such property")),
                            value, actual);
    }
    return Outcome::done;
}

// Works like expect, but on the host's list of violations, which keeps those of earlier events;
// the cursor set by beginEventLine hides them.
ScriptRunner::Outcome ScriptRunner::expectViolation(const Line& line) {
    const LineText read = readText(line.rest);
    const std::string& text = read.text;
    const std::vector<Finding>& violations = session_.host().violations();
    const std::string hint = read.cutAtComment ? kCommentHint : "";
    if (violationCursor_ >= violations.size()) {
        return failExpected(line.where,
                            "expected the violation " + briefQuoted(text) +
                                ", but there was no further violation in this event" + hint,
                            text, std::nullopt);
    }
    const std::string& actual = violations[violationCursor_].text;
    if (actual != text) {
        // When going on, the violation is passed over so that the next line sees the next one, but
        // it is not counted as expected.
        violationCursor_ += goingOn_ ? 1 : 0;
        return failExpected(line.where,
                            "expected the violation " + briefQuoted(text) + ", but it was " +
                                briefQuoted(actual) + hint,
                            text, actual);
    }
    ++violationCursor_;
    // Counts met lines only; expectedViolations() adds those of a second panel's runner to this
    // number.
    ++expectedViolations_;
    return Outcome::done;
}

}  // namespace vorn::panelhost
