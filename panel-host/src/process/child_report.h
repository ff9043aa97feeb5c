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

// A replay script of a failed check: where it is, the command that plays it
// and its last lines; or why there is none.
struct WrittenReplay {
    std::string path;
    std::string command;
    std::vector<std::string> lastLines;
    std::string error;  // empty when it was written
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
    // run's: the expectations checked so far, `summary` as the last line
    // counts them, and where those that failed stand (FILE:LINE), so that a
    // session that ends early still counts them.
    void expectations(std::uint64_t checked, const std::string& summary,
                      const std::vector<std::string>& failedAt);
    // The panel made no progress for `seconds` (from any thread): this and
    // everything held is written at once.
    void hung(int seconds);

    // validate's.
    void check(const std::string& name, const char* result, const std::string& reason);
    void detail(const std::string& line);
    void event(std::uint64_t number);
    void replayThrough(const std::string& through);
    // A replay written, or why there is none.
    void replay(const WrittenReplay& replay);
    // From any thread.
    void progress(std::uint64_t event);
    void memcheckError(std::uint64_t event);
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
    std::optional<WrittenReplay> replay;
    std::optional<std::uint64_t> progress;       // the last event told
    std::optional<std::uint64_t> memcheckError;  // the event of memcheck's first error

    std::optional<int> exitCode;  // when the child ended on its own

    // A record applied to the report, as it comes.
    void apply(const Record& record);
};

}  // namespace vorn::panelhost
