// The progress file of a session that runs in a child process. The child
// keeps in it where the session stands: the step it is in (a line of the
// script or the prompt, the start-up, the timer ticks of the real clock, the
// teardown), the trace since that step began with a few lines before it,
// and, once it ends, its exit code. The parent reads it when the child has
// ended, so that a panel that crashed or hung is reported at the line and the
// event where it did.
#pragma once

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

class ProgressWriter {
  public:
    // Writes to the file at `path`; with an empty path it writes nothing.
    explicit ProgressWriter(std::string path);
    ~ProgressWriter();
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    // A step begins: the file starts again with it and the lines before it.
    void beginStep(const Location& where, std::string_view what);
    // A line of the trace, in its form for a person.
    void traceLine(const std::string& line);
    // The step has kept the panel busy for `seconds`; from any thread.
    void hung(int seconds);
    // The session ended with `exitCode`.
    void finish(int exitCode);

  private:
    void write(const char* tag, const std::string& text);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::deque<std::string> recent_;
    std::mutex mutex_;
};

// What the file says, as the parent reads it.
struct Progress {
    std::optional<Location> where;     // the step, if one began
    std::string what;                  // what the step does: its line, or what the host did
    std::vector<std::string> trace;    // the last lines of the trace, oldest first
    std::optional<std::string> event;  // the last call of the host into the panel
    std::optional<int> hungAfter;      // seconds, when the step hung
    std::optional<int> exitCode;       // when the session ended
};
Progress readProgress(const std::string& path);

}  // namespace vorn::panelhost
