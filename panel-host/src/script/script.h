// The command language shared by scripts and the prompt: host events to
// deliver (pick, press, button, revertive, route, tick, timer, query, quit), the
// expectations on what they caused, show and help; and the verbs that replay
// what validate delivered (replay_verbs.cpp). Each verb is an entry of a
// table (script/verb.h), with its form, what it does, and how it reads its
// line into the host event it delivers or the handler that carries it out.
// A line is read once, the same way for the check before a script runs as
// for running it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_event.h"
#include "host/known_crosspoints.h"
#include "host/session.h"
#include "host/trace.h"
#include "text/line_words.h"
#include "text/location.h"

namespace vorn::panelhost {

// A line of a verb that delivers a host event, read: the event, or what is
// wrong with the line.
struct EventReading {
    std::optional<HostEvent> event;
    std::string problem;  // empty when the line was read
};

class ScriptRunner {
  public:
    enum class Outcome {
        done,        // the line did what it says
        failed,      // an expectation was not met, or the event could not be delivered
        wrongInput,  // the line cannot be read: an unknown verb, a bad number or quote
    };

    // Keeps the commands the panel sends from here on; build it before the
    // session starts, so that the start-up is the first event it knows.
    ScriptRunner(Session& session, Trace& trace);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs one line. A failure is written to the trace, starting with
    // `where`, and kept in lastFailure().
    Outcome runLine(std::string_view line, const Location& where);
    const std::string& lastFailure() const noexcept { return lastFailure_; }

    // What is wrong with `line` that can be told without the panel: an
    // unknown verb, the number of its words, the form of a number or of a
    // text, and, given the `known` crosspoints of the facility, a route to
    // none of them; empty when it can be read (a blank line or a comment
    // can).
    static std::string problemOf(std::string_view line, const KnownCrosspoints* known = nullptr);
    // What is wrong with the route `event` is, if it is one, against `known`.
    static std::string routeProblem(const std::optional<HostEvent>& event,
                                    const KnownCrosspoints& known);
    // The host event that `line` delivers, read as runLine reads it; a
    // problem where it cannot be read or delivers none. A press or a pick
    // names no panel: the runner gives it the shown one.
    static EventReading eventOf(std::string_view line);
    // Writes a line that cannot be read to `trace`, as runLine does.
    static void writeUnreadable(Trace& trace, const Location& where, const std::string& what);

    // The lines run so far: the expectations checked (the expect lines of
    // every kind), and where those, and any line, failed.
    struct Tally {
        std::uint64_t expectations = 0;
        std::vector<Location> failedExpectations;
        std::vector<Location> failedLines;
    };
    const Tally& tally() const noexcept { return tally_; }
    // The commands of the last event line (and the timer ticks after it)
    // that no expect line took yet: what the next expect lines may look for.
    std::vector<std::string> unexpectedCommands() const {
        return std::vector<std::string>(sent_.begin() + static_cast<std::ptrdiff_t>(cursor_),
                                        sent_.end());
    }

    // For a script played on past its failures (--keep-going): an expect or
    // expect-violation line that is not met still takes the command or the
    // violation it looked at, so that the next line looks at the next one.
    // At the prompt it does not, so that the line can be typed again.
    void setGoingOn(bool goingOn) { goingOn_ = goingOn; }

    // At the prompt each expectation that is met is acknowledged on a line
    // of its own ("ok  expect ..."), as one that fails is reported.
    void setAcknowledgeMet(bool acknowledge) { acknowledgeMet_ = acknowledge; }

    // Told of each expectation run: its verb, the line, and whether it was
    // met (at the prompt, so that --record keeps what was typed).
    using ExpectationListener =
        std::function<void(std::string_view verb, std::string_view line, bool met)>;
    void setExpectationListener(ExpectationListener listener) {
        expectationListener_ = std::move(listener);
    }

    // Told as the event of a line is about to be delivered (at the prompt,
    // so that --record keeps a typed tick apart from the real clock's).
    void setEventLineListener(std::function<void()> listener) {
        eventLineListener_ = std::move(listener);
    }
    // Where help goes (the trace's output by default is not used for it, so
    // --json stays one object per line).
    void setHelpOutput(std::FILE* out) { helpOut_ = out; }

    // The help text: every verb with its form and what it does.
    static std::string helpText();
    static std::vector<std::string> verbNames();
    // Whether `line` starts with the verb of a host event; of an expectation.
    static bool isEventLine(std::string_view line);
    // Whether `line` may call into a panel: a host event's line, a rebuild,
    // a line for the second panel.
    static bool callsAPanel(std::string_view line);
    static bool isExpectationLine(std::string_view line);

    // Violations an expect-violation line accounted for, a second panel's
    // ("other") too.
    std::size_t expectedViolations() const noexcept {
        return expectedViolations_ + (otherRunner_ ? otherRunner_->expectedViolations() : 0);
    }
    // The host of the second panel the "other" lines built, whose
    // violations the trace tells too; null before one is built.
    const SimulatedHost* otherHost() const noexcept {
        return otherSession_ ? &otherSession_->host() : nullptr;
    }

    // One line after its verb.
    struct Line {
        std::string_view rest;    // the text after the verb and the blanks after it
        std::vector<Word> words;  // the same as words, for verbs that take words
        const Location& where;

        const std::string& word(std::size_t at) const { return words[at].text; }
    };

  private:
    struct Verb;
    // Every verb: the everyday ones, then those that replay what validate
    // delivered.
    static const std::vector<Verb>& verbs();
    static const std::vector<Verb>& userVerbs();
    static const std::vector<Verb>& replayVerbs();
    static const Verb* verbNamed(std::string_view name);
    // Reads `line` (not blank, no comment) into its verb, `arguments` and,
    // for a verb that delivers one, its `event`; gives what is wrong with
    // it, empty when nothing is.
    static std::string readLine(std::string_view line, const Verb*& verb, Line& arguments,
                                std::optional<HostEvent>& event);
    static bool isExpectation(const Verb& verb);
    void count(const Verb& verb, Outcome outcome, std::string_view line, const Location& where);

    // A line that did not do what it says: what went wrong, and for an
    // expectation what it expected and what came instead (nullopt: nothing).
    struct Failure {
        Outcome outcome;
        std::string what;
        std::optional<std::string> expected;
        std::optional<std::string> actual;
    };
    // Writes the failure to the trace, after `where`, and keeps it.
    Outcome report(const Location& where, const Failure& failure);
    static std::string writeFailure(Trace& trace, const Location& where, const Failure& failure);
    Outcome fail(const Location& where, const std::string& what);
    Outcome failExpected(const Location& where, const std::string& what, std::string_view expected,
                         const std::optional<std::string>& actual);
    Outcome wrongInput(const Location& where, const std::string& what);
    bool needsPanel(const Line& line, const char* verb);
    // An event line delivers its event: the expectations look at it from here.
    void beginEventLine();
    // What a line read does: its event delivered, or its handler run.
    Outcome carryOut(const Verb& verb, std::optional<HostEvent> event, const Line& line);
    // Delivers the event of a line, with what only the host knows filled in,
    // and keeps what it gave back.
    Outcome runEvent(HostEvent event, const Line& line);
    // Fills in what only the host knows of a line's event: the shown panel
    // a press goes to, the shown list a pick is made in. Gives what keeps
    // the event from being delivered (no such panel or list, no such held
    // answer block), empty when nothing does.
    std::string placeOnHost(HostEvent& event) const;
    std::string placeButton(event::Button& button) const;
    // A press or a button of a control the facility does not declare is
    // delivered all the same, with a note that says so.
    void noteUnknownControl(const HostEvent& event);
    std::string placePick(event::Button& button) const;
    std::string placePress(event::Button& button) const;

    Outcome expect(const Line& line);
    Outcome expectInEvent(const Line& line);
    Outcome expectEnd(const Line& line);
    Outcome expectAnswer(const Line& line);
    Outcome expectState(const Line& line);
    Outcome expectViolation(const Line& line);
    Outcome show(const Line& line);
    Outcome help(const Line& line);

    Session& session_;
    Trace& trace_;
    // What a route line may set: the crosspoints of the session's facility.
    KnownCrosspoints known_;
    std::FILE* helpOut_ = stdout;
    std::string lastFailure_;
    Tally tally_;
    bool goingOn_ = false;
    bool acknowledgeMet_ = false;
    ExpectationListener expectationListener_;
    std::function<void()> eventLineListener_;
    // What the expectations look at: everything the panel sent, and every
    // violation, since the last event line began (at first: since start-up).
    // At the prompt that includes the timer ticks of the real clock after it.
    std::vector<std::string> sent_;
    std::size_t cursor_ = 0;
    std::size_t violationCursor_ = 0;
    std::size_t expectedViolations_ = 0;
    // The parent queries made so far, and the answer of the last (nullopt:
    // none).
    std::uint64_t queries_ = 0;
    std::optional<std::string> lastAnswer_;

    // The handlers of the replay verbs that deliver no event.
    Outcome oddReplies(const Line& line);
    Outcome other(const Line& line);
    Outcome markBlocks(const Line& line);
    Outcome checkBlocks(const Line& line);

    // A second panel of the library, on a host of its own (built by its
    // first "other" line), and the marks of the panel's blocks.
    std::unique_ptr<Trace> otherTrace_;
    std::unique_ptr<Session> otherSession_;
    std::unique_ptr<ScriptRunner> otherRunner_;
    struct BlockMark {
        std::size_t blocks = 0;
        std::size_t bytes = 0;
        std::uint64_t allocations = 0;  // made by then
    };
    std::map<std::string, BlockMark> blockMarks_;
};

}  // namespace vorn::panelhost
