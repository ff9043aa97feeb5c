#include "script.h"

#include "line_words.h"

namespace vorn::panelhost {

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
    };
    return table;
}

std::string ScriptRunner::helpText() {
    std::string text;
    for (const bool events : {true, false}) {
        text += events ? "Host events (each is one call into the panel, then the revertives it "
                         "causes):\n"
                       : "Checks and state:\n";
        for (const Verb& verb : verbs()) {
            if (verb.event == events) {
                std::string form = verb.form;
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

ScriptRunner::Outcome ScriptRunner::fail(const std::string& where, const std::string& what) {
    lastFailure_ = where + ": " + what;
    trace_.write(TraceKind::failure, lastFailure_, {TraceField::text("text", lastFailure_)});
    return Outcome::failed;
}

bool ScriptRunner::needsPanel(const Line& line, const char* verb) {
    if (session_.alive()) {
        return true;
    }
    fail(line.where, std::string(verb) + ": the panel is gone");
    return false;
}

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
        if (verb.event && !needsPanel(arguments, verb.name)) {
            return Outcome::failed;
        }
        return (this->*verb.run)(arguments);
    }
    return fail(where, "unknown command \"" + std::string(name) + "\" (help lists the commands)");
}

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
    session_.button(words[0], words[1], words.size() == 3 ? words[2] : std::string());
    return Outcome::done;
}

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

const std::vector<std::string>& ScriptRunner::eventCommands() {
    SimulatedHost& host = session_.host();
    if (cursorGeneration_ != host.eventGeneration()) {
        cursorGeneration_ = host.eventGeneration();
        cursor_ = 0;
    }
    return host.commandsSinceMark();
}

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

}  // namespace vorn::panelhost
