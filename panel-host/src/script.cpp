/*
 * Reads script lines and turns them into calls on a session or checks of what the panel sent.
 * runLine trims a line, finds its verb in the table from verbs(), checks the words and the panel's
 * presence as the table asks, and calls the verb's handler. A handler returns Outcome::done or
 * goes through fail, which writes the failure to the trace and remembers it. Event handlers drive
 * session_, whose host gathers the panel's commands; expect and expect-end then walk through those
 * with a cursor that starts over at each new event.
 */
#include "script.h"

#include "kit/panel_allocations.h"
#include "line_words.h"
#include "random_events.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

// One row of the verb table. `least` and `most` are looked at only when `takesWords` is true; rows
// that take the raw rest leave them 0, and their handlers check the arguments themselves.
struct ScriptRunner::Verb {
    const char* name;
    const char* form;
    const char* what;
    bool event;         // a host event; otherwise a check or a look
    bool takesWords;    // its arguments are words; otherwise the raw rest of the line
    std::size_t least;  // how many words it takes
    std::size_t most;
    Outcome (ScriptRunner::*run)(const Line& line);
};

// The table is built at the first call and shared by all runners. Names are compared whole, so the
// order of the rows matters only for the help text, and "button" does not catch "button-exact".
const std::vector<ScriptRunner::Verb>& ScriptRunner::verbs() {
    static const std::vector<Verb> table = {
        {"pick", "pick N", "pick entry N of the shown panel's list (its command index=N)", true,
         true, 1, 1, &ScriptRunner::pick},
        {"press", "press ID", "a button event of control ID on the shown panel, empty command",
         true, true, 1, 1, &ScriptRunner::press},
        {"button", "button PANEL ID [COMMAND]", "a button event; COMMAND as the control reports it",
         true, true, 2, 3, &ScriptRunner::button},
        {"revertive", "revertive DEVICE INDEX TEXT", "a revertive; TEXT is the rest of the line",
         true, false, 0, 0, &ScriptRunner::revertive},
        {"tick", "tick MS", "advance the clock MS ms, ticking the running timers", true, true, 1, 1,
         &ScriptRunner::tick},
        {"timer", "timer ID", "a tick of timer ID, running or not", true, true, 1, 1,
         &ScriptRunner::timer},
        {"query", "query TEXT", "a parent query; TEXT is the rest of the line", true, false, 0, 0,
         &ScriptRunner::query},
        {"quit", "quit", "destroy the panel (in the prompt: and leave)", true, true, 0, 0,
         &ScriptRunner::quit},
        {"expect", "expect TEXT", "the panel's next command of this event is exactly TEXT", false,
         false, 0, 0, &ScriptRunner::expect},
        {"expect-end", "expect-end", "the panel sent no command beyond those expected", false, true,
         0, 0, &ScriptRunner::expectEnd},
        {"show", "show", "layouts, controls, crosspoints, registrations, timers", false, true, 0, 0,
         &ScriptRunner::show},
        {"help", "help [VERB]", "every verb, or one", false, true, 0, 1, &ScriptRunner::help},
        {"button-exact", "button-exact PANEL ID COMMAND",
         "a button event; texts as validate writes them (\\\", \\\\, \\xNN)", true, false, 0, 0,
         &ScriptRunner::buttonExact},
        {"revertive-exact", "revertive-exact D I TEXT",
         "a revertive of device D, index I; TEXT as above", true, false, 0, 0,
         &ScriptRunner::revertiveExact},
        {"query-exact", "query-exact TEXT|null [hold]",
         "a parent query (null: null data); hold keeps the answer block", true, false, 0, 0,
         &ScriptRunner::queryExact},
        {"hand-back", "hand-back N", "hand back the held answer block N (0: the oldest)", true,
         false, 0, 0, &ScriptRunner::handBack},
        {"callback", "callback REASON null|record",
         "callback() with any reason, data null or a zeroed record", true, false, 0, 0,
         &ScriptRunner::callback},
        {"odd-replies", "odd-replies SEED",
         "from now on a quarter of the replies missing, empty or odd, as validate draws them",
         false, false, 0, 0, &ScriptRunner::oddReplies},
        {"rebuild", "rebuild", "destroy the panel if it lives and build a new one on a fresh host",
         false, false, 0, 0, &ScriptRunner::rebuild},
        {"other", "other LINE", "LINE for a second panel of the library (built at first use)",
         false, false, 0, 0, &ScriptRunner::other},
        {"mark-blocks", "mark-blocks NAME", "remember how many blocks the panel holds", false,
         false, 0, 0, &ScriptRunner::markBlocks},
        {"check-blocks", "check-blocks NAME", "the panel holds no more blocks than at the mark",
         false, false, 0, 0, &ScriptRunner::checkBlocks},
    };
    return table;
}

// Goes through the table twice, events first and checks second, so a new row appears in the help
// without any change here.
std::string ScriptRunner::helpText() {
    std::string text;
    for (const bool events : {true, false}) {
        text += events ? "Host events (each is one call into the panel, then the revertives it "
                         "causes):\n"
                       : "Checks and state:\n";
        for (const Verb& verb : verbs()) {
            if (verb.event == events) {
                std::string form = verb.form;
                // Pads the form to 30 characters to line up the descriptions: "pick N" has 6 and
                // gets 24 blanks. A longer form keeps its length, since a plain resize to 30 would
                // cut it.
                form.resize(form.size() < 30 ? 30 : form.size(), ' ');
                text += "  " + form + verb.what + "\n";
            }
        }
    }
    text +=
        "The shown panel is the one the panel showed its layout under. A word with spaces "
        "stands between\ndouble quotes. Lines starting with # are comments.\n";
    return text;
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

}  // namespace

// Gives Outcome::failed so that a handler can report and return in one statement. The text is also
// kept in lastFailure_, where the `other` verb of an outer runner picks it up.
ScriptRunner::Outcome ScriptRunner::fail(const std::string& where, const std::string& what) {
    lastFailure_ = where + ": " + what;
    trace_.write(TraceKind::failure, lastFailure_, {TraceField::text("text", lastFailure_)});
    return Outcome::failed;
}

// Writes the failure itself when the panel is gone, so the caller must not call fail again.
bool ScriptRunner::needsPanel(const Line& line, const char* verb) {
    if (session_.alive()) {
        return true;
    }
    fail(line.where, std::string(verb) + ": the panel is gone");
    return false;
}

// Blank lines and comments count as done. The form of a word verb is checked before the panel's
// presence, so a badly written line is reported as such even after the panel is gone. Verbs that
// take the raw rest get it unsplit, quotes included.
ScriptRunner::Outcome ScriptRunner::runLine(std::string_view rawLine, const std::string& where) {
    const std::string_view line = withoutEnds(rawLine);
    if (line.empty() || line.front() == '#') {
        return Outcome::done;
    }
    const auto [name, rest] = firstWord(line);
    for (const Verb& verb : verbs()) {
        if (name != verb.name) {
            continue;
        }
        Line arguments{rest, {}, where};
        if (verb.takesWords) {
            LineWords split = splitLine(rest);
            if (!split.error.empty()) {
                return fail(where, split.error);
            }
            if (split.words.size() < verb.least || split.words.size() > verb.most) {
                return fail(where, std::string("write ") + verb.form);
            }
            arguments.words = std::move(split.words);
        }
        // Verbs not marked as events, among them show and rebuild, go on without a living panel;
        // rebuild needs this to bring one back. A second quit, being an event, fails here.
        if (verb.event && !needsPanel(arguments, verb.name)) {
            return Outcome::failed;
        }
        return (this->*verb.run)(arguments);
    }
    return fail(where, "unknown command \"" + std::string(name) + "\" (help lists the commands)");
}

// Becomes a button event on the list of the shown panel. The two failures are told apart because
// the remedy differs: a panel is shown but has no known list, or nothing has been shown yet.
ScriptRunner::Outcome ScriptRunner::pick(const Line& line) {
    const std::optional<ListControl> list = session_.shownList();
    if (!list) {
        const std::optional<std::string> panel = session_.shownPanel();
        return fail(line.where,
                    panel ? "pick: the facility has no list on panel " + quotedShown(*panel) +
                                " (declare one with list PANEL ID, or write button PANEL ID "
                                "index=N)"
                          : std::string("pick: the panel has shown no layout, so there is no "
                                        "list to pick in (write button PANEL ID index=N)"));
    }
    session_.button(list->panel, list->id, pickCommand(line.words[0]));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::press(const Line& line) {
    const std::optional<std::string> panel = session_.shownPanel();
    if (!panel) {
        return fail(line.where,
                    "press: the panel has shown no layout to press in (write button PANEL ID)");
    }
    session_.button(*panel, line.words[0], "");
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::button(const Line& line) {
    const std::vector<std::string>& words = line.words;
    // The table allows two or three words, so the first two are there without a check here.
    // "button 4 7" sends an empty command, "button 4 7 on" sends "on".
    session_.button(words[0], words[1], words.size() == 3 ? words[2] : std::string());
    return Outcome::done;
}

// Splits off two words and leaves the rest untouched: "5 12 on air" is device 5, index 12, text
// "on air". Blanks before the text are lost, so a text that starts with one needs revertive-exact
// and quotes.
ScriptRunner::Outcome ScriptRunner::revertive(const Line& line) {
    const auto [device, afterDevice] = firstWord(line.rest);
    const auto [index, text] = firstWord(afterDevice);
    const std::optional<std::int32_t> deviceNumber = parseNumber(device);
    const std::optional<std::int32_t> indexNumber = parseNumber(index);
    if (!deviceNumber || !indexNumber) {
        return fail(line.where, "write revertive DEVICE INDEX TEXT, with whole numbers");
    }
    session_.revertive(*deviceNumber, *indexNumber, std::string(text));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::tick(const Line& line) {
    const std::optional<std::int32_t> ms = parseNumber(line.words[0]);
    // Zero is allowed, but a negative step is refused, since it would move the clock back.
    if (!ms || *ms < 0) {
        return fail(line.where, "write tick MS, MS a whole number of 0 or more");
    }
    session_.advance(*ms);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::timer(const Line& line) {
    const std::optional<std::int32_t> id = parseNumber(line.words[0]);
    if (!id) {
        return fail(line.where, "write timer ID, ID a whole number");
    }
    session_.timer(*id);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::query(const Line& line) {
    // The rest is a view with no terminating zero of its own, so it is copied to get a C string
    // for the query. The copy lives until the call has returned.
    const std::string text(line.rest);
    session_.query(text.c_str());
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::quit(const Line&) {
    session_.destroy();
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::show(const Line&) {
    session_.host().showState();
    return Outcome::done;
}

// Goes to helpOut_ and not to the trace, so help stays apart from the record of the session.
ScriptRunner::Outcome ScriptRunner::help(const Line& line) {
    if (line.words.empty()) {
        std::fputs(helpText().c_str(), helpOut_);
        return Outcome::done;
    }
    for (const Verb& verb : verbs()) {
        if (line.words[0] == verb.name) {
            std::fprintf(helpOut_, "%s: %s\n", verb.form, verb.what);
            return Outcome::done;
        }
    }
    return fail(line.where,
                "help: no verb " + quotedShown(line.words[0]) + " (help lists the verbs)");
}

// Gives the commands of the current event and keeps cursor_ in step with them. A changed
// generation means a new event, so the cursor returns to 0; commands of the event before that were
// never expected are dropped without a failure unless expect-end asked about them. Read cursor_
// only after this call.
const std::vector<std::string>& ScriptRunner::eventCommands() {
    SimulatedHost& host = session_.host();
    if (cursorGeneration_ != host.eventGeneration()) {
        cursorGeneration_ = host.eventGeneration();
        cursor_ = 0;
    }
    return host.commandsSinceMark();
}

// Compares the text with the command at the cursor and moves on only when they match; after a
// mismatch the next expect meets the same command. If an event sent A and B, "expect A" moves the
// cursor to 1, expect-end then fails and names B, and "expect B" moves it to 2, where expect-end
// passes.
ScriptRunner::Outcome ScriptRunner::expect(const Line& line) {
    if (line.rest.empty()) {
        return fail(line.where,
                    "write expect TEXT, TEXT the command exactly as the panel sends it");
    }
    const std::vector<std::string>& sent = eventCommands();
    if (cursor_ >= sent.size()) {
        return fail(line.where, "expected " + quotedShown(line.rest) +
                                    ", but the panel sent nothing more (" +
                                    std::to_string(sent.size()) + " commands in this event)");
    }
    const std::string& actual = sent[cursor_];
    if (actual != line.rest) {
        return fail(line.where, "expected " + quotedShown(line.rest) + ", but the panel sent " +
                                    quotedShown(actual));
    }
    ++cursor_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expectEnd(const Line& line) {
    const std::vector<std::string>& sent = eventCommands();
    if (cursor_ < sent.size()) {
        return fail(line.where, "expected no further command, but the panel sent " +
                                    quotedShown(sent[cursor_]));
    }
    return Outcome::done;
}

// Reads and runs line by line, so the lines before a failure have already acted on the panel and
// those after it are not read. Line numbers start at 1 and count blank lines and comments too, to
// match an editor.
bool playScript(std::istream& in, const std::string& name, ScriptRunner& runner) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (runner.runLine(line, name + ":" + std::to_string(lineNumber)) ==
            ScriptRunner::Outcome::failed) {
            return false;
        }
    }
    return true;
}

// Splits the raw rest for the exact verbs with readScriptWords, which, unlike the splitting in
// runLine, also tells whether a word was quoted. It reports its own failures, so callers just
// return Outcome::failed.
bool ScriptRunner::exactWords(const Line& line, const char* form, std::size_t least,
                              std::size_t most, std::vector<ScriptWord>& words) {
    std::string error;
    if (!readScriptWords(line.rest, words, error)) {
        fail(line.where, error);
        return false;
    }
    if (words.size() < least || words.size() > most) {
        fail(line.where, std::string("write ") + form);
        return false;
    }
    return true;
}

// All three words are required, so an empty command has to be written as a quoted empty word. They
// go on as texts, with no check for numbers.
ScriptRunner::Outcome ScriptRunner::buttonExact(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "button-exact PANEL ID COMMAND", 3, 3, words)) {
        return Outcome::failed;
    }
    session_.button(words[0].text, words[1].text, words[2].text);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::revertiveExact(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "revertive-exact D I TEXT", 3, 3, words)) {
        return Outcome::failed;
    }
    const std::optional<std::int32_t> device = parseNumber(words[0].text);
    const std::optional<std::int32_t> index = parseNumber(words[1].text);
    if (!device || !index) {
        return fail(line.where, "write revertive-exact D I TEXT, D and I whole numbers");
    }
    session_.revertive(*device, *index, words[2].text);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::queryExact(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "query-exact TEXT|null [hold]", 1, 2, words)) {
        return Outcome::failed;
    }
    // The second word can only be a bare hold; a quoted one is refused.
    if (words.size() == 2 && (words[1].quoted || words[1].text != "hold")) {
        return fail(line.where, "write query-exact TEXT|null [hold]");
    }
    // Quotes tell the two cases apart: null without them sends a null pointer, while "null" in
    // quotes sends those four letters. The pointer otherwise leads into `words`, which outlives
    // the call.
    const bool null = !words[0].quoted && words[0].text == "null";
    session_.query(null ? nullptr : words[0].text.c_str(), words.size() == 2);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::handBack(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "hand-back N", 1, 1, words)) {
        return Outcome::failed;
    }
    const std::optional<std::int32_t> which = parseNumber(words[0].text);
    // The sign is tested before the cast, as a negative number would turn into a huge unsigned
    // one. With no blocks held, even 0 is refused, since 0 >= 0.
    if (!which || *which < 0 || static_cast<std::size_t>(*which) >= session_.heldBlocks()) {
        return fail(line.where, "hand-back: the host holds " +
                                    std::to_string(session_.heldBlocks()) + " answer blocks");
    }
    session_.releaseHeld(static_cast<std::size_t>(*which));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::callback(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "callback REASON null|record", 2, 2, words)) {
        return Outcome::failed;
    }
    const std::optional<std::int32_t> reason = parseNumber(words[0].text);
    if (!reason || (words[1].text != "null" && words[1].text != "record")) {
        return fail(line.where, "write callback REASON null|record, REASON a whole number");
    }
    // Only the pair of a parent query and a record is refused; a parent query with null still goes
    // through as a raw callback.
    if (*reason == PARENT_QUERY && words[1].text == "record") {
        return fail(line.where, "callback: a parent query with data is query-exact");
    }
    session_.rawCallback(*reason, words[1].text == "record");
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::oddReplies(const Line& line) {
    std::vector<ScriptWord> words;
    if (!exactWords(line, "odd-replies SEED", 1, 1, words)) {
        return Outcome::failed;
    }
    std::uint64_t seed = 0;
    for (const char c : words[0].text) {
        // Tests for overflow before multiplying. UINT64_MAX ends in ...1615, so with seed
        // 1844674407370955161 a next digit 5 just fits, while for 6 the limit falls to
        // 1844674407370955160 and the seed is refused. The digits are read here because
        // parseNumber gives only 32 bits.
        if (c < '0' || c > '9' || seed > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) {
            return fail(line.where, "write odd-replies SEED, SEED a whole number");
        }
        seed = seed * 10 + static_cast<std::uint64_t>(c - '0');
    }
    installOddReplies(session_, seed);
    return Outcome::done;
}

// Takes the raw rest, so it has to refuse extra words itself.
ScriptRunner::Outcome ScriptRunner::rebuild(const Line& line) {
    if (!line.rest.empty()) {
        return fail(line.where, "write rebuild");
    }
    return session_.rebuild() ? Outcome::done
                              : fail(line.where, "rebuild: the factory returned no panel");
}

// Hands the rest of the line to a second runner with its own session, cursor and marks, while the
// factory and the facility come from the first. The trace is made before the session and the
// session before the runner, as each is passed to the next. Later lines reuse all three, so the
// second panel keeps its state between them.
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
        // The inner failure is written again under this runner, so that its own lastFailure_ holds
        // the cause too.
        return fail(line.where, "other: " + otherRunner_->lastFailure());
    }
    return Outcome::done;
}

// Without counting, the numbers would say nothing about the panel, so the verb fails instead of
// storing a mark. Marking the same name again replaces the old mark.
ScriptRunner::Outcome ScriptRunner::markBlocks(const Line& line) {
    if (!kit::allocations::counting()) {
        return fail(line.where, "mark-blocks: the panel's blocks are not counted here");
    }
    blockMarks_[std::string(line.rest)] = {kit::allocations::liveBlocks(),
                                           kit::allocations::liveBytes()};
    return Outcome::done;
}

// Judges by the number of blocks alone: with 40 at the mark and 42 now it fails and reports 2,
// while 40 larger blocks or fewer blocks pass. The mark is kept, so one mark can serve several
// checks, for instance after each round of a repeated event.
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
