/*
 * Turns host events and what they caused into script lines, and joins these into a script of the
 * session. A visitor chooses the line for an event, and small functions build the check lines.
 * SessionRecorder::ended() drives the recording: a tick that caused nothing only adds to a running
 * clock, while another event first writes out the checks still waiting and that clock, then its
 * own line. Its checks follow at once, or wait while typed() counts the expectations already met.
 */
#include "script/script_writer.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "kit/shown_text.h"
#include "text/line_words.h"

namespace vorn::panelhost {

namespace {

// A text as the panel gets it: the host hands each as a C string, which
// ends at its first NUL byte, and a script line can hold no NUL.
std::string_view delivered(const std::string& text) {
    // With no NUL, find() gives npos and substr() keeps the whole text. The result is a view into
    // `text`, so it must not outlive it.
    return std::string_view(text).substr(0, text.find('\0'));
}

// The text of a query-exact line: the word null quoted, so that it reads
// back as the text and not as null data.
std::string exactWord(const std::string& text) {
    return delivered(text) == "null" ? std::string("\"null\"") : writtenWord(delivered(text));
}

// Visitor with one overload for each kind of event; nullopt means that no line delivers the event.
struct ScriptLines {
    std::optional<std::string> operator()(const event::Load&) const { return std::nullopt; }
    std::optional<std::string> operator()(const event::Button& button) const {
        switch (button.way) {
            case event::Button::Way::pick:
                return "pick " + std::to_string(button.entry);
            case event::Button::Way::press:
                return "press " + writtenWord(delivered(button.id));
            case event::Button::Way::button:
                break;
        }
        return "button " + writtenWord(delivered(button.panel)) + " " +
               writtenWord(delivered(button.id)) + " " + writtenWord(delivered(button.command));
    }
    std::optional<std::string> operator()(const event::Revertive& revertive) const {
        return "revertive " + std::to_string(revertive.device) + " " +
               std::to_string(revertive.index) + " " + writtenText(delivered(revertive.text));
    }
    std::optional<std::string> operator()(const event::Route& route) const {
        return routeLine(route);
    }
    std::optional<std::string> operator()(const event::Timer& timer) const {
        return "timer " + std::to_string(timer.id);
    }
    std::optional<std::string> operator()(const event::Query& query) const {
        // The plain form is kept for a text that is not held. Null data, the text "null" and a
        // held text "null" become `query-exact null`, `query-exact "null"` and `query-exact "null"
        // hold`.
        if (query.text && !query.hold) {
            return "query " + writtenText(delivered(*query.text));
        }
        return "query-exact " + (query.text ? exactWord(*query.text) : std::string("null")) +
               (query.hold ? " hold" : "");
    }
    std::optional<std::string> operator()(const event::HandBack& handBack) const {
        if (!handBack.held) {
            return std::nullopt;
        }
        return "hand-back " + std::to_string(*handBack.held);
    }
    std::optional<std::string> operator()(const event::RawCallback& callback) const {
        return "callback " + std::to_string(callback.reason) +
               (callback.withRecord ? " record" : " null");
    }
    std::optional<std::string> operator()(const event::Tick& tick) const {
        return "tick " + std::to_string(tick.ms);
    }
    std::optional<std::string> operator()(const event::Rebuild&) const {
        return std::string("rebuild");
    }
    std::optional<std::string> operator()(const event::Destroy&) const {
        return std::string("quit");
    }
};

}  // namespace

std::optional<std::string> scriptLine(const HostEvent& event) {
    return std::visit(ScriptLines{}, event);
}

std::string expectLine(const std::string& command) {
    return "expect " + writtenText(command);
}

std::string expectViolationLine(const std::string& violation) {
    return "expect-violation " + writtenText(violation);
}

std::string expectAnswerLine(const std::optional<std::string>& answer) {
    // No answer gives the bare verb, while an empty answer still goes through writtenText(), as
    // any other text does.
    return answer ? "expect-answer " + writtenText(*answer) : std::string("expect-answer");
}

std::string expectEndLine() {
    return "expect-end";
}

std::string oddRepliesLine(std::uint64_t seed) {
    return "odd-replies " + std::to_string(seed);
}

std::string markBlocksLine(const std::string& name) {
    return "mark-blocks " + name;
}

std::string checkBlocksLine(const std::string& name) {
    return "check-blocks " + name;
}

std::string otherLine(const std::string& line) {
    // `line` is a finished script line, so it is only prefixed: "tick 5" becomes "other tick 5".
    return "other " + line;
}

void SessionRecorder::comment(std::string_view text) {
    std::size_t start = 0;
    // `<=` lets an empty text still give one comment line, and "a\n" give two. On the last piece
    // `end` is text.size(), so `start` passes it and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out_ << "# " << kit::shown(text.substr(start, end - start)) << "\n";
        start = end + 1;
    }
    out_.flush();
}

void SessionRecorder::writeClock() {
    // A tick line moves the clock at most INT32_MAX ms.
    while (clock_ > 0) {
        // A clock of 3000000000 ms gives a tick of 2147483647 and one of 852516353. Each gets a
        // bare expect-end, since only ticks that caused nothing are added up here.
        const std::int64_t step = std::min<std::int64_t>(clock_, INT32_MAX);
        out_ << scriptLine(event::Tick{step}).value() << "\n" << expectEndLine() << "\n";
        clock_ -= step;
    }
}

void SessionRecorder::writeChecks(const WaitingChecks& checks) {
    // Starts after the commands that typed expectations took: with three commands and one met,
    // only the second and third are written.
    for (std::size_t i = checks.commandsTaken; i < checks.commands.size(); ++i) {
        out_ << expectLine(checks.commands[i]) << "\n";
    }
    for (std::size_t i = checks.violationsTaken; i < checks.violations.size(); ++i) {
        out_ << expectViolationLine(checks.violations[i]) << "\n";
    }
    if (checks.query) {
        out_ << expectAnswerLine(checks.answer) << "\n";
    }
    out_ << expectEndLine() << "\n";
}

void SessionRecorder::typed(std::string_view verb, std::string_view line, bool met) {
    out_ << line << "\n";
    out_.flush();
    // The line is in the script by now whether it was met or not; only a met one moves the counts,
    // so an unmet one leaves its command or violation to writeChecks().
    if (!met || !waiting_) {
        return;
    }
    if (verb == "expect") {
        ++waiting_->commandsTaken;
    } else if (verb == "expect-violation") {
        ++waiting_->violationsTaken;
    }
}

void SessionRecorder::finish() {
    if (waiting_) {
        writeChecks(*waiting_);
        // Emptied so that a second finish() does not write the same checks again.
        waiting_.reset();
    }
    out_.flush();
}

void SessionRecorder::ended(const LoggedEvent& event, const EventOutcome& outcome) {
    // Read and cleared before the early return, so that the mark holds for this one event only.
    const bool lineEvent = std::exchange(lineEvent_, false);
    const bool quiet = outcome.commands.empty() && outcome.violations.empty() && !lineEvent;
    if (const auto* tick = std::get_if<event::Tick>(&event.event); tick != nullptr && quiet) {
        // Checks still waiting stay as they are here, so expectations typed after a quiet tick
        // count towards the last event written.
        clock_ += tick->ms;
        return;
    }
    // The waiting checks belong to the event written before, so they must come out ahead of the
    // tick lines, and both ahead of this event's line.
    finish();
    writeClock();
    const std::optional<std::string> line = scriptLine(event.event);
    if (std::holds_alternative<event::Load>(event.event)) {
        comment("The start-up, before the first line:");
    } else if (line) {
        out_ << *line << "\n";
    }
    // Holds its own copies of the commands, violations and answer, since the checks may wait long
    // after this call has returned.
    WaitingChecks checks{outcome.commands, outcome.violations,
                         std::holds_alternative<event::Query>(event.event), outcome.answer};
    if (typing_) {
        waiting_ = std::move(checks);
    } else {
        writeChecks(checks);
    }
    // Each event is in the file once it is over, so that a session that
    // ends in a crash keeps what came before it.
    out_.flush();
}

}  // namespace vorn::panelhost
