#include "script/script.h"

#include <algorithm>
#include <climits>

#include "host/odd_replies.h"
#include "kit/numbers.h"
#include "kit/panel_allocations.h"
#include "text/line_words.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// Whether a verb is a host event, or a check or a look at the host.
enum class VerbKind { event, check };

// What a verb takes after it: words, from `least` to `most`, or the rest of
// the line as it stands (a TEXT, or the numbers and TEXT of a revertive).
struct Arguments {
    bool asWords = false;
    std::size_t least = 0;
    std::size_t most = 0;

    static constexpr Arguments none() { return Arguments{true, 0, 0}; }
    static constexpr Arguments words(std::size_t least, std::size_t most) {
        return Arguments{true, least, most};
    }
    static constexpr Arguments rest() { return Arguments{false, 0, 0}; }
};

}  // namespace

struct ScriptRunner::Verb {
    const char* name;
    const char* form;
    const char* what;
    VerbKind kind;
    Arguments takes;
    Outcome (ScriptRunner::*run)(const Line& line);
};

const std::vector<ScriptRunner::Verb>& ScriptRunner::verbs() {
    static const std::vector<Verb> table = {
        {"pick", "pick N", "pick entry N of the shown panel's list (its command index=N)",
         VerbKind::event, Arguments::words(1, 1), &ScriptRunner::pick},
        {"press", "press ID", "a button event of control ID on the shown panel, empty command",
         VerbKind::event, Arguments::words(1, 1), &ScriptRunner::press},
        {"button", "button PANEL ID [COMMAND]", "a button event; COMMAND as the control reports it",
         VerbKind::event, Arguments::words(2, 3), &ScriptRunner::button},
        {"revertive", "revertive DEVICE INDEX TEXT", "a revertive; TEXT is the rest of the line",
         VerbKind::event, Arguments::rest(), &ScriptRunner::revertive},
        {"tick", "tick MS", "advance the clock MS ms, ticking the running timers", VerbKind::event,
         Arguments::words(1, 1), &ScriptRunner::tick},
        {"timer", "timer ID", "a tick of timer ID, running or not", VerbKind::event,
         Arguments::words(1, 1), &ScriptRunner::timer},
        {"query", "query TEXT", "a parent query; TEXT is the rest of the line", VerbKind::event,
         Arguments::rest(), &ScriptRunner::query},
        {"quit", "quit", "destroy the panel (in the prompt: and leave)", VerbKind::event,
         Arguments::none(), &ScriptRunner::quit},
        {"expect", "expect TEXT", "the panel's next command of this event is exactly TEXT",
         VerbKind::check, Arguments::rest(), &ScriptRunner::expect},
        {"expect-end", "expect-end", "the panel sent no command beyond those expected",
         VerbKind::check, Arguments::none(), &ScriptRunner::expectEnd},
        {"expect-answer", "expect-answer [TEXT]",
         "the last parent query was answered with TEXT; without TEXT: with none (null)",
         VerbKind::check, Arguments::rest(), &ScriptRunner::expectAnswer},
        {"expect-state", "expect-state PANEL ID PROPERTY=VALUE",
         "the host holds VALUE for PROPERTY of control ID on PANEL", VerbKind::check,
         Arguments::words(3, 3), &ScriptRunner::expectState},
        {"expect-violation", "expect-violation TEXT",
         "the next breach of the contract in this event is exactly TEXT (then it does not fail "
         "the run)",
         VerbKind::check, Arguments::rest(), &ScriptRunner::expectViolation},
        {"show", "show", "layouts, controls, crosspoints, registrations, timers", VerbKind::check,
         Arguments::none(), &ScriptRunner::show},
        {"help", "help [VERB]", "every verb, or one", VerbKind::check, Arguments::words(0, 1),
         &ScriptRunner::help},
        {"query-exact", "query-exact TEXT|null [hold]",
         "a parent query as a word (null: null data); hold keeps the answer block", VerbKind::event,
         Arguments::words(1, 2), &ScriptRunner::queryExact},
        {"hand-back", "hand-back N", "hand back the held answer block N (0: the oldest)",
         VerbKind::event, Arguments::words(1, 1), &ScriptRunner::handBack},
        {"callback", "callback REASON null|record",
         "callback() with any reason, data null or a zeroed record", VerbKind::event,
         Arguments::words(2, 2), &ScriptRunner::callback},
        {"odd-replies", "odd-replies SEED",
         "from now on a quarter of the replies missing, empty or odd, as validate draws them",
         VerbKind::check, Arguments::words(1, 1), &ScriptRunner::oddReplies},
        {"rebuild", "rebuild", "destroy the panel if it lives and build a new one on a fresh host",
         VerbKind::check, Arguments::rest(), &ScriptRunner::rebuild},
        {"other", "other LINE", "LINE for a second panel of the library (built at first use)",
         VerbKind::check, Arguments::rest(), &ScriptRunner::other},
        {"mark-blocks", "mark-blocks NAME", "remember how many blocks the panel holds",
         VerbKind::check, Arguments::rest(), &ScriptRunner::markBlocks},
        {"check-blocks", "check-blocks NAME", "the panel holds no more blocks than at the mark",
         VerbKind::check, Arguments::rest(), &ScriptRunner::checkBlocks},
    };
    return table;
}

const ScriptRunner::Verb* ScriptRunner::verbNamed(std::string_view name) {
    for (const Verb& verb : verbs()) {
        if (name == verb.name) {
            return &verb;
        }
    }
    return nullptr;
}

std::string ScriptRunner::helpText() {
    std::string text;
    for (const bool events : {true, false}) {
        text += events ? "Host events (each is one call into the panel, then the revertives it "
                         "causes):\n"
                       : "Checks and state:\n";
        for (const Verb& verb : verbs()) {
            if ((verb.kind == VerbKind::event) == events) {
                std::string form = verb.form;
                form.resize(form.size() < 38 ? 38 : form.size(), ' ');
                text += "  " + form + verb.what + "\n";
            }
        }
    }
    text +=
        "An expectation looks at what the panel did since the last event line began (at the "
        "prompt,\nthe timer ticks after it too). The shown panel is the one the panel showed its "
        "layout under.\nA word with spaces stands between double quotes. A '#' that begins a word "
        "starts a comment.\nA TEXT that holds \" #\", blanks at its ends or control bytes stands "
        "between double quotes,\nwhere \\\" is a double quote, \\\\ a backslash and \\xNN the "
        "byte NN.\n";
    return text;
}

std::vector<std::string> ScriptRunner::verbNames() {
    std::vector<std::string> names;
    for (const Verb& verb : verbs()) {
        names.emplace_back(verb.name);
    }
    return names;
}

namespace {

// The first word of a line and the rest after the blanks that follow it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view line) {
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

const char* const kCommentHint =
    " (a '#' after a blank starts a comment: write the text between double quotes to keep it)";

}  // namespace

bool ScriptRunner::isEventLine(std::string_view line) {
    const Verb* verb = verbNamed(firstWord(withoutEnds(line)).first);
    return verb != nullptr && verb->kind == VerbKind::event;
}

ScriptRunner::ScriptRunner(Session& session, Trace& trace) : session_(session), trace_(trace) {
    session_.host().setCommandObserver(
        [this](const std::string& command) { sent_.push_back(command); });
}

ScriptRunner::~ScriptRunner() {
    session_.host().setCommandObserver(nullptr);
}

ScriptRunner::Outcome ScriptRunner::failExpected(const Location& where, const std::string& what,
                                                 std::string_view expected,
                                                 const std::optional<std::string>& actual) {
    lastFailure_ = where.text() + ": " + what;
    trace_.write(
        TraceKind::failure, lastFailure_,
        {TraceField::text("text", lastFailure_), TraceField::text("file", where.file),
         TraceField::number("line", where.line), TraceField::text("expected", expected),
         actual ? TraceField::text("actual", *actual) : TraceField::textOrNull("actual", nullptr)});
    return Outcome::failed;
}

ScriptRunner::Outcome ScriptRunner::fail(const Location& where, const std::string& what) {
    lastFailure_ = where.text() + ": " + what;
    trace_.write(TraceKind::failure, lastFailure_,
                 {TraceField::text("text", lastFailure_), TraceField::text("file", where.file),
                  TraceField::number("line", where.line)});
    return Outcome::failed;
}

ScriptRunner::Outcome ScriptRunner::wrongInput(const Location& where, const std::string& what) {
    lastFailure_ = where.text() + ": " + what;
    trace_.write(TraceKind::failure, lastFailure_,
                 {TraceField::text("text", lastFailure_), TraceField::text("file", where.file),
                  TraceField::number("line", where.line), TraceField::boolean("wrongInput", true)});
    return Outcome::wrongInput;
}

bool ScriptRunner::needsPanel(const Line& line, const char* verb) {
    if (session_.alive()) {
        return true;
    }
    fail(line.where, std::string(verb) + ": the panel is gone");
    return false;
}

void ScriptRunner::beginEventLine() {
    sent_.clear();
    cursor_ = 0;
    violationCursor_ = session_.host().violations().size();
}

ScriptRunner::Outcome ScriptRunner::runLine(std::string_view rawLine, const Location& where) {
    const std::string_view line = withoutEnds(rawLine);
    if (line.empty() || line.front() == '#') {
        return Outcome::done;
    }
    const auto [name, rest] = firstWord(line);
    const Verb* verb = verbNamed(name);
    if (verb == nullptr) {
        return wrongInput(where, "unknown verb " + briefQuoted(name) + " (help lists the verbs)");
    }
    Line arguments{rest, {}, where};
    if (verb->takes.asWords) {
        LineWords split = splitLine(rest);
        if (!split.error.empty()) {
            return wrongInput(where, split.error);
        }
        if (split.words.size() < verb->takes.least || split.words.size() > verb->takes.most) {
            return wrongInput(where, std::string("write ") + verb->form);
        }
        arguments.words = std::move(split.words);
    }
    if (verb->kind == VerbKind::event && !needsPanel(arguments, verb->name)) {
        return Outcome::failed;
    }
    return (this->*verb->run)(arguments);
}

std::optional<LineText> ScriptRunner::textOf(const Line& line, const char* form, bool required) {
    const LineText read = readText(line.rest);
    if (!read.error.empty()) {
        wrongInput(line.where, read.error + " (write " + form + ")");
        return std::nullopt;
    }
    if (required && !read.present) {
        wrongInput(line.where, std::string("write ") + form);
        return std::nullopt;
    }
    return read;
}

std::optional<std::int32_t> ScriptRunner::numberOf(const Line& line, std::string_view word,
                                                   const char* form, std::int32_t least) {
    const std::optional<std::int32_t> number = kit::wholeNumber(word, least, INT32_MAX);
    if (!number) {
        wrongInput(line.where,
                   kit::notAWholeNumber("", word, least, INT32_MAX) + " (write " + form + ")");
    }
    return number;
}

ScriptRunner::Outcome ScriptRunner::pick(const Line& line) {
    const std::optional<std::int32_t> entry = numberOf(line, line.word(0), "pick N", INT32_MIN);
    if (!entry) {
        return Outcome::wrongInput;
    }
    const std::optional<ListControl> list = session_.shownList();
    if (!list) {
        const std::optional<std::string> panel = session_.shownPanel();
        return fail(line.where,
                    panel ? "pick: the facility has no list on panel " + briefQuoted(*panel) +
                                " (declare one with list PANEL ID, or write button PANEL ID "
                                "index=N)"
                          : std::string("pick: the panel has shown no layout, so there is no "
                                        "list to pick in (write button PANEL ID index=N)"));
    }
    beginEventLine();
    session_.button(event::Button::pick(*list, *entry));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::press(const Line& line) {
    const std::optional<std::string> panel = session_.shownPanel();
    if (!panel) {
        return fail(line.where,
                    "press: the panel has shown no layout to press in (write button PANEL ID)");
    }
    beginEventLine();
    session_.button(event::Button::press(*panel, line.word(0)));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::button(const Line& line) {
    beginEventLine();
    session_.button(line.word(0), line.word(1), line.words.size() == 3 ? line.word(2) : "");
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::revertive(const Line& line) {
    const char* form = "revertive DEVICE INDEX TEXT";
    const auto [device, afterDevice] = firstWord(line.rest);
    const auto [index, rest] = firstWord(afterDevice);
    if (index.empty()) {
        return wrongInput(line.where, std::string("write ") + form);
    }
    const std::optional<std::int32_t> deviceNumber = numberOf(line, device, form, INT32_MIN);
    const std::optional<std::int32_t> indexNumber =
        deviceNumber ? numberOf(line, index, form, INT32_MIN) : std::nullopt;
    const Line textLine{rest, {}, line.where};
    const std::optional<LineText> text = indexNumber ? textOf(textLine, form, false) : std::nullopt;
    if (!text) {
        return Outcome::wrongInput;
    }
    beginEventLine();
    session_.revertive(*deviceNumber, *indexNumber, text->text);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::tick(const Line& line) {
    const std::optional<std::int32_t> ms = numberOf(line, line.word(0), "tick MS", 0);
    if (!ms) {
        return Outcome::wrongInput;
    }
    beginEventLine();
    session_.advance(*ms);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::timer(const Line& line) {
    const std::optional<std::int32_t> id = numberOf(line, line.word(0), "timer ID", INT32_MIN);
    if (!id) {
        return Outcome::wrongInput;
    }
    beginEventLine();
    session_.timer(*id);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::query(const Line& line) {
    const std::optional<LineText> text = textOf(line, "query TEXT", false);
    if (!text) {
        return Outcome::wrongInput;
    }
    beginEventLine();
    lastAnswer_ = session_.query(text->text.c_str());
    ++queries_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::quit(const Line&) {
    beginEventLine();
    session_.destroy();
    return Outcome::done;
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
    const Verb* verb = verbNamed(line.word(0));
    if (verb == nullptr) {
        return wrongInput(line.where,
                          "help: no verb " + briefQuoted(line.word(0)) + " (help lists the verbs)");
    }
    std::fprintf(helpOut_, "%s: %s\n", verb->form, verb->what);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expect(const Line& line) {
    const std::optional<LineText> read = textOf(line, "expect TEXT", true);
    if (!read) {
        return Outcome::wrongInput;
    }
    const std::string& text = read->text;
    const std::string hint = read->cutAtComment ? kCommentHint : "";
    if (cursor_ >= sent_.size()) {
        return failExpected(line.where,
                            "expected " + briefQuoted(text) +
                                ", but the panel sent nothing more (" +
                                std::to_string(sent_.size()) + " commands in this event)" + hint,
                            text, std::nullopt);
    }
    const std::string& actual = sent_[cursor_];
    if (actual != text) {
        return failExpected(
            line.where,
            "expected " + briefQuoted(text) + ", but the panel sent " + briefQuoted(actual) + hint,
            text, actual);
    }
    ++cursor_;
    return Outcome::done;
}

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
    const std::optional<LineText> read = textOf(line, "expect-answer [TEXT]", false);
    if (!read) {
        return Outcome::wrongInput;
    }
    if (queries_ == 0) {
        return fail(line.where, "expect-answer: no parent query came before this line");
    }
    const std::optional<std::string> expected =
        read->present ? std::optional<std::string>(read->text) : std::nullopt;
    if (lastAnswer_ != expected) {
        return failExpected(
            line.where,
            "expected " +
                (expected ? "the answer " + briefQuoted(*expected) : std::string("no answer")) +
                " to the last parent query, but it was " +
                (lastAnswer_ ? "answered with " + briefQuoted(*lastAnswer_)
                             : std::string("not answered (null)")),
            read->text, lastAnswer_);
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expectState(const Line& line) {
    const std::string& panel = line.word(0);
    const std::string& id = line.word(1);
    const std::string& assignment = line.word(2);
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        return wrongInput(line.where, "write expect-state PANEL ID PROPERTY=VALUE; " +
                                          briefQuoted(assignment) + " is not PROPERTY=VALUE");
    }
    const std::string property = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const std::string control = "control " + briefQuoted(id) + " on panel " + briefQuoted(panel);
    if (session_.host().state().findControl(panel, id) == nullptr) {
        return failExpected(line.where,
                            "expected " + briefQuoted(value) + " for " + briefQuoted(property) +
                                " of " + control + ", but the host holds no such control",
                            value, std::nullopt);
    }
    const std::optional<std::string> actual = session_.host().state().property(panel, id, property);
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

ScriptRunner::Outcome ScriptRunner::expectViolation(const Line& line) {
    const std::optional<LineText> read = textOf(line, "expect-violation TEXT", true);
    if (!read) {
        return Outcome::wrongInput;
    }
    const std::string& text = read->text;
    const std::vector<Finding>& violations = session_.host().violations();
    const std::string hint = read->cutAtComment ? kCommentHint : "";
    if (violationCursor_ >= violations.size()) {
        return failExpected(line.where,
                            "expected the violation " + briefQuoted(text) +
                                ", but there was no further violation in this event" + hint,
                            text, std::nullopt);
    }
    const std::string& actual = violations[violationCursor_].text;
    if (actual != text) {
        return failExpected(line.where,
                            "expected the violation " + briefQuoted(text) + ", but it was " +
                                briefQuoted(actual) + hint,
                            text, actual);
    }
    ++violationCursor_;
    ++expectedViolations_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::queryExact(const Line& line) {
    const std::vector<Word>& words = line.words;
    const bool hold = words.size() == 2;
    if (hold && (words[1].quoted || words[1].text != "hold")) {
        return wrongInput(line.where, "write query-exact TEXT|null [hold]");
    }
    const bool null = !words[0].quoted && words[0].text == "null";
    beginEventLine();
    lastAnswer_ = session_.query(null ? nullptr : words[0].text.c_str(), hold);
    ++queries_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::handBack(const Line& line) {
    const std::optional<std::size_t> which = kit::wholeNumber<std::size_t>(line.word(0));
    if (!which || *which >= session_.heldBlocks()) {
        return fail(line.where, "hand-back: the host holds " +
                                    std::to_string(session_.heldBlocks()) + " answer blocks");
    }
    beginEventLine();
    session_.releaseHeld(*which);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::callback(const Line& line) {
    const char* form = "callback REASON null|record";
    const std::optional<std::int32_t> reason = numberOf(line, line.word(0), form, INT32_MIN);
    if (!reason) {
        return Outcome::wrongInput;
    }
    const std::string& data = line.word(1);
    if (data != "null" && data != "record") {
        return wrongInput(line.where, std::string("write ") + form);
    }
    if (*reason == PARENT_QUERY && data == "record") {
        return wrongInput(line.where, "callback: a parent query with data is query-exact");
    }
    beginEventLine();
    session_.rawCallback(*reason, data == "record");
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::oddReplies(const Line& line) {
    const std::optional<std::uint64_t> seed = kit::wholeNumber<std::uint64_t>(line.word(0));
    if (!seed) {
        return wrongInput(line.where,
                          kit::notAWholeNumber<std::uint64_t>("", line.word(0), 0, UINT64_MAX) +
                              " (write odd-replies SEED)");
    }
    installOddReplies(session_, *seed);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::rebuild(const Line& line) {
    if (!line.rest.empty()) {
        return fail(line.where, "write rebuild");
    }
    beginEventLine();
    return session_.rebuild() ? Outcome::done
                              : fail(line.where, "rebuild: the factory returned no panel");
}

ScriptRunner::Outcome ScriptRunner::other(const Line& line) {
    if (!otherSession_) {
        // Its commands are not this panel's: text traces show only what
        // went wrong with it.
        otherTrace_ = std::make_unique<Trace>(
            stdout, trace_.style() == TraceStyle::full ? TraceStyle::quiet : trace_.style());
        otherSession_ = std::make_unique<Session>(session_.factory(),
                                                  session_.host().state().facility(), *otherTrace_);
        otherRunner_ = std::make_unique<ScriptRunner>(*otherSession_, *otherTrace_);
        if (!otherSession_->start(session_.folder())) {
            return fail(line.where, "other: the factory returned no second panel");
        }
    }
    if (otherRunner_->runLine(line.rest, line.where) == Outcome::failed) {
        return fail(line.where, "other: " + otherRunner_->lastFailure());
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::markBlocks(const Line& line) {
    if (!kit::allocations::counting()) {
        return fail(line.where, "mark-blocks: the panel's blocks are not counted here");
    }
    blockMarks_[std::string(line.rest)] = {kit::allocations::liveBlocks(),
                                           kit::allocations::liveBytes()};
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::checkBlocks(const Line& line) {
    const auto mark = blockMarks_.find(std::string(line.rest));
    if (mark == blockMarks_.end()) {
        return fail(line.where, "check-blocks: no mark-blocks " + quotedShown(line.rest));
    }
    const std::size_t blocks = kit::allocations::liveBlocks();
    if (blocks > mark->second.first) {
        return fail(line.where,
                    "the panel holds " + std::to_string(blocks - mark->second.first) + " blocks (" +
                        std::to_string(kit::allocations::liveBytes() - mark->second.second) +
                        " bytes) more than at mark-blocks " + std::string(line.rest));
    }
    return Outcome::done;
}

}  // namespace vorn::panelhost
