#include "script.h"

#include <vector>

#include "line_tokens.h"

namespace vorn::host {

const char* const kScriptHelp =
    "Host events (each is one call into the panel, then the revertives it causes):\n"
    "  pick N                        pick entry N of \"Sources\" (button on panel 1, index=N)\n"
    "  press ID                      a button event of control ID on panel 1, empty command\n"
    "  button PANEL ID [COMMAND]     a button event; COMMAND as the control reports it\n"
    "  revertive DEVICE INDEX TEXT   a revertive; TEXT is the rest of the line\n"
    "  tick MS                       advance the clock MS ms, ticking the running timers\n"
    "  timer ID                      a tick of timer ID, running or not\n"
    "  query TEXT                    a parent query; TEXT is the rest of the line\n"
    "  quit                          destroy the panel (in the prompt: and leave)\n"
    "Checks and state:\n"
    "  expect TEXT                   the panel's next command of this event is exactly TEXT\n"
    "  expect-end                    the panel sent no command beyond those expected\n"
    "  show                          layouts, controls, crosspoints, registrations, timers\n"
    "  help                          this text\n"
    "A word with spaces stands between double quotes. Lines starting with # are comments.\n";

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

}  // namespace

ScriptRunner::Outcome ScriptRunner::fail(const std::string& where, const std::string& what) {
    lastFailure_ = where + ": " + what;
    trace_.write(TraceKind::failure, lastFailure_, {TraceField::text("text", lastFailure_)});
    return Outcome::failed;
}

bool ScriptRunner::needsPanel(const std::string& where, const std::string& command) {
    if (session_.alive()) {
        return true;
    }
    fail(where, command + ": the panel is gone");
    return false;
}

ScriptRunner::Outcome ScriptRunner::runLine(std::string_view rawLine, const std::string& where) {
    std::string_view line = rawLine;
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    if (line.empty() || line.front() == '#') {
        return Outcome::done;
    }
    const auto [keywordView, rest] = firstWord(line);
    const std::string keyword(keywordView);

    // Commands whose last argument is the raw rest of the line.
    if (keyword == "expect") {
        return expect(rest, where);
    }
    if (keyword == "query") {
        if (!needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        const std::string text(rest);
        session_.query(text.c_str());
        return Outcome::done;
    }
    if (keyword == "revertive") {
        const auto [device, afterDevice] = firstWord(rest);
        const auto [index, text] = firstWord(afterDevice);
        const std::optional<std::int32_t> deviceNumber = parseNumber(device);
        const std::optional<std::int32_t> indexNumber = parseNumber(index);
        if (!deviceNumber || !indexNumber) {
            return fail(where, "write revertive DEVICE INDEX TEXT, with whole numbers");
        }
        if (!needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        session_.revertive(*deviceNumber, *indexNumber, std::string(text));
        return Outcome::done;
    }

    LineWords split = splitLine(rest);
    if (!split.error.empty()) {
        return fail(where, split.error);
    }
    const std::vector<std::string>& words = split.words;
    auto arity = [&](std::size_t least, std::size_t most, const char* form) {
        if (words.size() < least || words.size() > most) {
            fail(where, std::string("write ") + form);
            return false;
        }
        return true;
    };

    if (keyword == "pick") {
        if (!arity(1, 1, "pick N") || !needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        session_.button("1", "Sources", "index=" + words[0]);
    } else if (keyword == "press") {
        if (!arity(1, 1, "press ID") || !needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        session_.button("1", words[0], "");
    } else if (keyword == "button") {
        if (!arity(2, 3, "button PANEL ID [COMMAND]") || !needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        session_.button(words[0], words[1], words.size() == 3 ? words[2] : std::string());
    } else if (keyword == "tick" || keyword == "timer") {
        const char* form = keyword == "tick" ? "tick MS" : "timer ID";
        if (!arity(1, 1, form)) {
            return Outcome::failed;
        }
        const std::optional<std::int32_t> number = parseNumber(words[0]);
        if (!number || (keyword == "tick" && *number < 0)) {
            return fail(where, std::string("write ") + form +
                                   (keyword == "tick" ? ", MS a whole number of 0 or more"
                                                      : ", ID a whole number"));
        }
        if (!needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        if (keyword == "tick") {
            session_.advance(*number);
        } else {
            session_.timer(*number);
        }
    } else if (keyword == "quit") {
        if (!arity(0, 0, "quit") || !needsPanel(where, keyword)) {
            return Outcome::failed;
        }
        session_.destroy();
    } else if (keyword == "show") {
        if (!arity(0, 0, "show")) {
            return Outcome::failed;
        }
        session_.host().showState();
    } else if (keyword == "expect-end") {
        if (!arity(0, 0, "expect-end")) {
            return Outcome::failed;
        }
        return expectEnd(where);
    } else if (keyword == "help") {
        std::fputs(kScriptHelp, helpOut_);
    } else {
        return fail(where, "unknown command \"" + keyword + "\" (help lists the commands)");
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expect(std::string_view text, const std::string& where) {
    if (text.empty()) {
        return fail(where, "write expect TEXT, TEXT the command exactly as the panel sends it");
    }
    SimulatedHost& host = session_.host();
    if (cursorGeneration_ != host.eventGeneration()) {
        cursorGeneration_ = host.eventGeneration();
        cursor_ = 0;
    }
    const std::vector<std::string>& sent = host.commandsSinceMark();
    if (cursor_ >= sent.size()) {
        return fail(where, "expected " + quotedShown(text) + ", but the panel sent nothing more (" +
                               std::to_string(sent.size()) + " commands in this event)");
    }
    const std::string& actual = sent[cursor_];
    if (actual != text) {
        return fail(
            where, "expected " + quotedShown(text) + ", but the panel sent " + quotedShown(actual));
    }
    ++cursor_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::expectEnd(const std::string& where) {
    SimulatedHost& host = session_.host();
    if (cursorGeneration_ != host.eventGeneration()) {
        cursorGeneration_ = host.eventGeneration();
        cursor_ = 0;
    }
    const std::vector<std::string>& sent = host.commandsSinceMark();
    if (cursor_ < sent.size()) {
        return fail(
            where, "expected no further command, but the panel sent " + quotedShown(sent[cursor_]));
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

}  // namespace vorn::host
