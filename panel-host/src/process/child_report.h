// What a child process of panel-host tells the parent that started it, in
// the records of the one protocol (process/records.h): the child's side,
// which writes them on its channel as it goes, and the parent's, which
// applies each to its report as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/record_channel.h"
#include "process/records.h"
#include "process/sealed_number.h"
#include "text/location.h"

namespace vorn::panelhost {

// The lines of the trace kept from before a step, and shown in a report.
inline constexpr std::size_t kTraceLinesReported = 10;

// A line of a check's replay as the child told it: the script line of an
// event with the event's number, or a line that is no event.
struct ScriptLine {
    std::optional<std::uint64_t> event;  // nullopt: no event
    std::string text;
};

// The lines of a check's replay as they came, kept whole in one text, and
// where the line of each event ends in it; kept as far as a script that run
// reads may hold them (text/line_file.h), since no replay beyond that plays:
// what comes after is not kept, and they are marked as cut.
struct ScriptLines {
    struct EventEnd {
        std::uint64_t event;
        std::size_t end;  // of its line in the text, its line end included
    };
    std::string text;  // each line, and "\n" after it
    std::vector<EventEnd> events;
    bool cut = false;

    void add(const ScriptLine& line);
};

// The child's side.
class ChildReporter {
  public:
    // Writes to the channel that `channel` names (the value of --child:
    // process/child_plumbing.h); with an empty one it writes nothing. Held
    // records (Flushing::whenAsked) go out before each call into the panel
    // (hostEvent), when the panel hangs and as the process dies, so that a
    // crash loses none.
    explicit ChildReporter(const std::string& channel,
                           RecordWriter::Flushing flushing = RecordWriter::Flushing::eachRecord);
    ~ChildReporter();
    ChildReporter(const ChildReporter&) = delete;
    ChildReporter& operator=(const ChildReporter&) = delete;

    // run's and serve's: a step begins; a line of the trace, in its form for
    // a person, with its kind's name; the host calls into the panel, the
    // trace's line of it.
    void beginStep(const Location& where, std::string_view what);
    void traceLine(std::string_view kind, const std::string& line);
    void hostEvent(const std::string& line);
    // run's: more of the session's record (--record), which the parent
    // writes.
    void recordText(const std::string& text);
    // run's: the expectations checked so far, `summary` as the last line
    // counts them, and where those that failed stand (FILE:LINE), so that a
    // session that ends early still counts them.
    void expectations(std::uint64_t checked, const std::string& summary,
                      const std::vector<std::string>& failedAt);
    // run's: the violations the script expects so far and the commands of
    // the panel nothing has read.
    void contract(std::uint64_t expected, std::uint64_t unread);
    // run's and validate's: what the session or the check exercised, its
    // items' fields (host/coverage_report.h), with the summary line that
    // the parent prints it with (empty for validate).
    void coverage(const std::string& summaryLine, const std::vector<std::string>& items);
    // The panel made no progress for `seconds` (from any thread): this and
    // everything held is written at once.
    void hung(int seconds);

    // validate's.
    void check(const std::string& name, const char* result, const std::string& reason);
    void detail(const std::string& line);
    void event(std::uint64_t number);
    void replayThrough(const std::string& through);
    // A line of the check's replay, from which the parent writes it: the
    // script line of event `event` as the host is about to deliver it, or
    // (nullopt) a line that is no event. Out at once, before the call into
    // the panel, where nothing the panel writes can reach it.
    void scriptLine(std::optional<std::uint64_t> event, const std::string& line);
    // The folder the check builds its first panel with.
    void replayFolder(const std::string& folder);
    // From any thread.
    void progress(std::uint64_t event);
    void memcheckError(std::uint64_t event);
    // A call into the host refused after the child's own account (at
    // process exit, or in a process the panel forked): written on this
    // process's channel with the system's own calls, as any process that
    // shares the channel may, also once the reporter is gone.
    static void refusedCall(const std::string& words) noexcept;
    // validate's: the event the check is in, kept where the panel cannot
    // overwrite it and told ("event N") should the process die in it, until
    // leaveEvents(). From any thread.
    void enterEvent(std::uint64_t number) noexcept;
    void leaveEvents() noexcept;
    std::uint64_t eventEntered() const noexcept { return eventEntered_.get(); }

    // serve's; each false once the parent has gone.
    bool ready();
    bool view(bool alive, std::string_view json);
    bool outline(const std::vector<std::string>& controls);
    // run's and serve's: the step has ended, written at once.
    bool idle();

    // The child ends on its own.
    void end(int exitCode);

    // What the reporter of this process writes as it dies.
    static void reportDeath() noexcept;

  private:
    RecordWriter writer_;
    SealedNumber eventEntered_;
    volatile bool inEvent_ = false;
};

// The parent's side: what the child said.
struct ChildReport {
    // run's and serve's.
    std::optional<Location> where;     // the step, if one began
    std::string what;                  // what the step does: its line, or what the host did
    std::vector<std::string> trace;    // the last lines of the trace, oldest first
    std::optional<std::string> event;  // the last call of the host into the panel in the step
    bool inStep = false;               // a step began and has not ended
    std::optional<int> hungAfter;      // seconds, when the step hung
    std::string recordText;            // run's record, as far as it came
    struct Expectations {
        std::uint64_t checked = 0;
        std::string summary;
        std::vector<std::string> failedAt;
    };
    std::optional<Expectations> expectations;
    // run's: the violations in the trace so far, those the script expects
    // and the commands nothing has read, as the summary counts them.
    struct Contract {
        std::uint64_t violations = 0;
        std::uint64_t expected = 0;
        std::uint64_t unread = 0;
    };
    Contract contract;
    // run's and validate's, with --coverage.
    struct Coverage {
        std::string summaryLine;
        std::vector<std::string> items;  // kind, name and count of each
    };
    std::optional<Coverage> coverage;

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
    // The lines of the check's replay as they came, and the folder of its
    // first panel (none: the check builds no panel that run can replay).
    ScriptLines scriptLines;
    std::optional<std::string> replayFolder;
    std::optional<std::uint64_t> progress;       // the last event told
    std::optional<std::uint64_t> memcheckError;  // the event of memcheck's first error
    std::vector<std::string> refusedCalls;       // told after the child's own account

    std::optional<int> exitCode;  // when the child ended on its own

    // A record applied to the report, as it comes.
    void apply(const Record& record);
};

}  // namespace vorn::panelhost
