// The script language written: the line that delivers each host event, the
// lines that check what it caused, and a whole session written as a script
// that plays it back. A script `run` plays from these lines delivers the same
// events; the trace writes the same events from host/host_event.h.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/event_log.h"
#include "host/host_event.h"

namespace vorn::panelhost {

// The line that delivers `event`: pick, press or button, revertive, route, timer,
// query (query-exact for null data or a held answer), hand-back, callback,
// tick, rebuild or quit; none for a panel's start-up, and for the hand-back
// of a block the host did not hold, which no line delivers.
std::optional<std::string> scriptLine(const HostEvent& event);

// The lines of the checks on what an event caused.
std::string expectLine(const std::string& command);
std::string expectViolationLine(const std::string& violation);
std::string expectAnswerLine(const std::optional<std::string>& answer);
std::string expectEndLine();

// The lines of validate's replays besides events.
std::string oddRepliesLine(std::uint64_t seed);
std::string markBlocksLine(const std::string& name);
std::string checkBlocksLine(const std::string& name);
// `line` for the second panel of the library.
std::string otherLine(const std::string& line);

// Writes a session as a script that plays it back, from its log: each event
// as its line, then an expect line for every command the panel sent, an
// expect-violation line for every breach of the contract, the answer of a
// parent query, and expect-end; the start-up without a line of its own, and
// the moves of the clock that delivered nothing as tick lines before the
// next event. Played back on the same library and facility, the script
// passes; so a session tried by hand at the prompt becomes a regression
// test.
//
// At the prompt the expectations typed are kept too (typed()), each after
// the line of the event it looked at, so that the script plays back to the
// same result: the checks written of each event wait until the next event
// is written (or finish()), and then take up after the commands and
// violations that the expectations met there took. An expectation typed
// after a timer tick of the real clock that wrote commands looks at that
// tick's commands when the script is played.
class SessionRecorder : public EventListener {
  public:
    explicit SessionRecorder(std::ostream& out) : out_(out) {}

    // A comment line for each line of `text`.
    void comment(std::string_view text);
    bool good() const { return out_.good(); }

    // At the prompt, before the session starts: the checks wait, as above.
    void keepTypedChecks() { typing_ = true; }
    // An expectation typed at the prompt: `verb` its verb, `line` as typed,
    // `met` whether it was met.
    void typed(std::string_view verb, std::string_view line, bool met);
    // The next event is a line's own (typed at the prompt): a tick of it is
    // written as its own tick line, apart from the real clock's moves.
    void lineEventComes() { lineEvent_ = true; }
    // Writes the checks still waiting; call at the end of the session.
    void finish();

    bool began(const LoggedEvent&) override { return true; }
    void ended(const LoggedEvent& event, const EventOutcome& outcome) override;

  private:
    // The checks of the last event written, not written yet.
    struct WaitingChecks {
        std::vector<std::string> commands;
        std::vector<std::string> violations;
        bool query = false;
        std::optional<std::string> answer;
        std::size_t commandsTaken = 0;
        std::size_t violationsTaken = 0;
    };
    void writeClock();
    void writeChecks(const WaitingChecks& checks);

    std::ostream& out_;
    std::int64_t clock_ = 0;  // the clock's move since the last event written
    bool typing_ = false;     // expectations are typed: the checks wait
    bool lineEvent_ = false;  // the event now ending is a line's own
    std::optional<WaitingChecks> waiting_;
};

}  // namespace vorn::panelhost
