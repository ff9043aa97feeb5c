// The command language shared by scripts and the prompt: host events to
// deliver (pick, press, button, revertive, tick, timer, query, quit), and
// show, expect and help.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "session.h"
#include "trace.h"

namespace vorn::host {

extern const char* const kScriptHelp;

class ScriptRunner {
  public:
    enum class Outcome {
        done,    // the line did what it says
        failed,  // an expectation was not met, or the line could not be read
    };

    ScriptRunner(Session& session, Trace& trace) : session_(session), trace_(trace) {}

    // Runs one line; `where` ("file:line") starts any failure message, which
    // is written to the trace and kept in lastFailure().
    Outcome runLine(std::string_view line, const std::string& where);
    const std::string& lastFailure() const noexcept { return lastFailure_; }

    // Where help goes (the trace's output by default is not used for it, so
    // --json stays one object per line).
    void setHelpOutput(std::FILE* out) { helpOut_ = out; }

  private:
    Outcome fail(const std::string& where, const std::string& what);
    Outcome expect(std::string_view text, const std::string& where);
    Outcome expectEnd(const std::string& where);
    bool needsPanel(const std::string& where, const std::string& command);

    Session& session_;
    Trace& trace_;
    std::FILE* helpOut_ = stdout;
    std::string lastFailure_;
    std::size_t cursor_ = 0;
    std::uint64_t cursorGeneration_ = 0;
};

// Plays a whole script: every line in order, stopping at the first failure.
// True when every line did what it says.
bool playScript(std::istream& in, const std::string& name, ScriptRunner& runner);

}  // namespace vorn::host
