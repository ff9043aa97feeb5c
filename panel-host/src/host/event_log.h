// The host events of a check or a run, numbered from 1 across every panel
// it hosts, and, when the log records, each kept as a line of the script
// language (with the lines a check adds between them), so that `run` plays
// them again. A log that does not record only counts, at no cost to the
// events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::panelhost {

// Thrown by EventLog::begin() when the event the log was to stop at
// begins: nothing of it has been delivered yet.
struct LastEventReached {};

class EventLog {
  public:
    explicit EventLog(bool recording = false) : recording_(recording) {}

    bool recording() const noexcept { return recording_; }
    // Starts the next event, and keeps `line` when recording; its number.
    std::uint64_t begin(const std::string& line);
    // A line that is no event, such as a check's mark or expectation.
    void add(const std::string& line);
    // The last event begun, 0 before the first.
    std::uint64_t current() const noexcept { return current_; }
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    // Once event `last` begins, its line is the last one kept, and begin()
    // throws LastEventReached, once, to end the check before the event is
    // delivered.
    void stopAt(std::uint64_t last) { last_ = last; }

  private:
    bool recording_;
    std::uint64_t current_ = 0;
    std::vector<std::string> lines_;
    std::optional<std::uint64_t> last_;
};

}  // namespace vorn::panelhost
