// Writes a session as a script that plays it back: each host event as its
// line, then an expect line for every command the panel sent, an
// expect-violation line for every breach of the contract, the answer of a
// parent query, and expect-end. Played back on the same library and
// facility, the script passes; so a session tried by hand at the prompt
// becomes a regression test.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

struct RecordedEvent {
    std::string line;  // the event's line; empty for the start-up, which has none
    std::vector<std::string> commands;
    std::vector<std::string> violations;
    bool queried = false;               // a parent query, whose answer follows
    std::optional<std::string> answer;  // nullopt: none
};

class SessionRecorder {
  public:
    explicit SessionRecorder(std::ostream& out) : out_(out) {}

    // A comment line for each line of `text`.
    void comment(std::string_view text);
    void write(const RecordedEvent& event);
    bool good() const { return out_.good(); }

  private:
    std::ostream& out_;
};

}  // namespace vorn::panelhost
