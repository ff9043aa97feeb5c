// The command language shared by scripts and the prompt: host events to
// deliver (pick, press, button, revertive, tick, timer, query, quit), and
// show, expect and help. Each verb is an entry of one table, with its form,
// what it does and the handler that carries it out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script_words.h"
#include "session.h"
#include "trace.h"

namespace vorn::panelhost {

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

    // The help text: every verb with its form and what it does.
    static std::string helpText();

    // One line after its verb.
    struct Line {
        std::string_view rest;           // the text after the verb and the blanks after it
        std::vector<std::string> words;  // the same as words, for verbs that take words
        const std::string& where;
    };

  private:
    struct Verb;
    static const std::vector<Verb>& verbs();

    Outcome fail(const std::string& where, const std::string& what);
    bool needsPanel(const Line& line, const char* verb);

    Outcome pick(const Line& line);
    Outcome press(const Line& line);
    Outcome button(const Line& line);
    Outcome revertive(const Line& line);
    Outcome tick(const Line& line);
    Outcome timer(const Line& line);
    Outcome query(const Line& line);
    Outcome quit(const Line& line);
    Outcome expect(const Line& line);
    Outcome expectEnd(const Line& line);
    Outcome show(const Line& line);
    Outcome help(const Line& line);
    // The commands of the last event, from where the expectations stand.
    const std::vector<std::string>& eventCommands();

    Session& session_;
    Trace& trace_;
    std::FILE* helpOut_ = stdout;
    std::string lastFailure_;
    std::size_t cursor_ = 0;
    std::uint64_t cursorGeneration_ = 0;

    // The verbs that replay what validate delivered, texts in any bytes
    // (script_words.h).
    Outcome buttonExact(const Line& line);
    Outcome revertiveExact(const Line& line);
    Outcome queryExact(const Line& line);
    Outcome handBack(const Line& line);
    Outcome callback(const Line& line);
    Outcome oddReplies(const Line& line);
    Outcome rebuild(const Line& line);
    Outcome other(const Line& line);
    Outcome markBlocks(const Line& line);
    Outcome checkBlocks(const Line& line);
    bool exactWords(const Line& line, const char* form, std::size_t least, std::size_t most,
                    std::vector<ScriptWord>& words);

    // A second panel of the library, on a host of its own (built by its
    // first "other" line), and the marks of the panel's blocks.
    std::unique_ptr<Trace> otherTrace_;
    std::unique_ptr<Session> otherSession_;
    std::unique_ptr<ScriptRunner> otherRunner_;
    std::map<std::string, std::pair<std::size_t, std::size_t>> blockMarks_;
};

// Plays a whole script: every line in order, stopping at the first failure.
// True when every line did what it says.
bool playScript(std::istream& in, const std::string& name, ScriptRunner& runner);

}  // namespace vorn::panelhost
