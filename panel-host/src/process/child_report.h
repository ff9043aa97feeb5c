// What a child process of panel-host tells the parent that started it. The
// parent names a file (--child=FILE); the child writes records to it as it
// goes, each out before the panel runs on, and the parent reads them once
// the child has ended, however it ended:
//
//   step FILE LINE WHAT      run: the step the session is in (a line of the
//                            script or the prompt, the start-up, the timer
//                            ticks of the real clock, the teardown); the
//                            file starts again with it
//   before LINE              run: a line of the trace from before the step
//   trace LINE               run: a line of the trace in the step
//   hung SECONDS             run: the step kept the panel busy past its limit
//   check NAME RESULT TEXT   validate: a check's result (pass, fail or skip)
//                            and its reason
//   detail LINE              validate: a further line of the check's report
//   event N                  validate: the event of the failure, or the one
//                            the child was in when it died
//   replay-through N|all     validate: through which event a replay plays
//                            the failure
//   replay PATH COMMAND      validate: the replay written, and what plays it
//   replay-line LINE         validate: one of its last lines
//   no-replay TEXT           validate: why no replay was written
//   progress N               validate: the event the check is at, about
//                            once a second while it runs
//   end CODE                 the child ends on its own with exit code CODE
//
// A record is one line: its tag, then each field after a tab, with tab,
// line end and backslash escaped (\t, \n, \r, \\), so that any text travels
// as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/location.h"

namespace vorn::panelhost {

// The lines of the trace kept from before a step, and shown in a report.
inline constexpr std::size_t kTraceLinesReported = 10;

// The child's side.
class ChildReporter {
  public:
    // Writes to the file at `path`; with an empty path it writes nothing.
    explicit ChildReporter(std::string path);
    ~ChildReporter();
    ChildReporter(const ChildReporter&) = delete;
    ChildReporter& operator=(const ChildReporter&) = delete;

    // run's: a step begins, with the lines of the trace before it; a line of
    // the trace, in its form for a person; the step hung (from any thread).
    void beginStep(const Location& where, std::string_view what);
    void traceLine(const std::string& line);
    void hung(int seconds);

    // validate's.
    void check(const std::string& name, const char* result, const std::string& reason);
    void detail(const std::string& line);
    void event(std::uint64_t number);
    void replayThrough(const std::string& through);
    void replay(const std::string& path, const std::string& command,
                const std::vector<std::string>& lastLines);
    void noReplay(const std::string& why);
    // From any thread.
    void progress(std::uint64_t event);

    // The child ends on its own.
    void end(int exitCode);

    // The record "event N", written as the process dies: only with the
    // system's own calls, and only to a file already open.
    void eventAsItDies(std::uint64_t number) const noexcept;

  private:
    void write(std::initializer_list<std::string_view> fields);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::deque<std::string> recent_;
    std::mutex mutex_;
};

// The parent's side: what the file says.
struct ChildReport {
    // run's.
    std::optional<Location> where;     // the step, if one began
    std::string what;                  // what the step does: its line, or what the host did
    std::vector<std::string> trace;    // the last lines of the trace, oldest first
    std::optional<std::string> event;  // the last call of the host into the panel in the step
    std::optional<int> hungAfter;      // seconds, when the step hung

    // validate's.
    struct Check {
        std::string name;
        std::string result;  // pass, fail or skip
        std::string reason;
        std::vector<std::string> details;
    };
    std::optional<Check> check;
    std::optional<std::uint64_t> eventNumber;
    std::string replayThrough;  // empty: none can replay it
    struct Replay {
        std::string path;
        std::string command;
        std::vector<std::string> lastLines;
        std::string error;  // why there is none; empty when it was written
    };
    std::optional<Replay> replay;
    std::optional<std::uint64_t> progress;  // the last event told

    std::optional<int> exitCode;  // when the child ended on its own
};

ChildReport readChildReport(const std::string& path);
// The same from the text of such a file.
ChildReport readChildReportText(std::string_view text);

}  // namespace vorn::panelhost
