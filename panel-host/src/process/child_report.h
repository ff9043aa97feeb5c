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
//
// serve's child and its parent talk while the child runs, in records of the
// same form on two pipes (LiveWriter, LiveReader). The parent sends the
// child, on the child's standard input:
//
//   event KIND NAME VALUE ...  a page's event: its kind and its form's fields
//   stop                       destroy the panel and end
//
// and the child tells the parent, on descriptor kLiveFeedDescriptor:
//
//   ready                      the panel is built; the child takes events
//   busy FILE LINE WHAT        a step calls into the panel: where it stands
//                              and what it does, as the step of a report
//   line KIND TEXT             a line of the trace: its kind's name and its
//                              text for a person
//   view LIFE JSON             the panel as the page draws it; LIFE "alive"
//                              while it lives and takes events, else "gone"
//   outline PANEL ID ROLE ...  what a page may act on: each control, ROLE
//                              "list" or "control"
//   idle                       the step has ended
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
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
    // run's: the expectations checked so far, `summary` as the last line
    // counts them, and where those that failed stand (FILE:LINE), so that a
    // session that ends early still counts them.
    void expectations(std::uint64_t checked, const std::string& summary,
                      const std::vector<std::string>& failedAt);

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
    std::vector<std::string> expectations_;  // the fields of its record; empty: none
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
    struct Expectations {
        std::uint64_t checked = 0;
        std::string summary;
        std::vector<std::string> failedAt;
    };
    std::optional<Expectations> expectations;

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

// The descriptor on which serve's child tells its parent as it goes.
inline constexpr int kLiveFeedDescriptor = 3;

// One record of serve's live channels, by its fields.
struct LiveRecord {
    enum class Kind { event, stop, ready, busy, line, view, outline, idle };
    Kind kind = Kind::idle;
    std::string name;  // event: its kind; line: the trace kind's name; view: its LIFE
    std::string text;  // busy: what the step does; line: its text; view: the JSON
    Location where;    // busy
    std::map<std::string, std::string> fields;  // event: the form's fields
    std::vector<std::string> outline;           // outline: PANEL, ID, ROLE, ...
};

// Writes records, each whole, to a descriptor; false once one is lost
// (the other side has gone).
class LiveWriter {
  public:
    explicit LiveWriter(int descriptor) : descriptor_(descriptor) {}

    bool event(std::string_view kind, const std::map<std::string, std::string>& fields);
    bool stop();
    bool ready();
    bool busy(const Location& where, std::string_view what);
    bool line(std::string_view kind, std::string_view text);
    bool view(bool alive, std::string_view json);
    bool outline(const std::vector<std::string>& controls);
    bool idle();

  private:
    bool write(const std::vector<std::string_view>& fields);

    int descriptor_;
};

// Reads the records of a descriptor as they come; a record of a tag it does
// not know is passed over.
class LiveReader {
  public:
    explicit LiveReader(int descriptor) : descriptor_(descriptor) {}

    // Reads what the descriptor holds, waiting for some if it holds none;
    // false at its end.
    bool readSome();
    // The next whole record read, if there is one.
    std::optional<LiveRecord> next();

  private:
    int descriptor_;
    std::string received_;
    std::size_t start_ = 0;  // of the first record not yet given
};

// The record of a line of such a channel (without its line end); nullopt
// for one that is no record of them.
std::optional<LiveRecord> readLiveRecord(std::string_view line);

}  // namespace vorn::panelhost
