// A script file, read whole before any line of it runs: from a file or from
// standard input, within the limits of every file of lines (text/line_file.h),
// its lines kept in one text, so that a script of many short lines costs
// little more than its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/line_file.h"

namespace vorn::panelhost {

class ScriptFile {
  public:
    explicit ScriptFile(std::string name) : name_(std::move(name)) {}

    // The name its lines are told by: the file's path, or "stdin".
    const std::string& name() const noexcept { return name_; }
    std::size_t lineCount() const noexcept { return ends_.size(); }
    // Line `at`, from 0, without its line end.
    std::string_view line(std::size_t at) const;
    void add(std::string_view line);

  private:
    std::string name_;
    std::string text_;                 // every line, one after another
    std::vector<std::uint32_t> ends_;  // where each line ends in text_
};

// What reading a script gave: the lines read, and why it was not read to
// its end, if it was not.
struct ScriptReading {
    ScriptFile script;
    std::optional<LineFileProblem> problem;
};

// Reads a script from `in`, named `name`, within `limits` (at most the
// limits of text/line_file.h).
ScriptReading readScriptFrom(std::istream& in, const std::string& name,
                             const LineLimits& limits = LineLimits{});

// Reads the script at `path`, or standard input for "-" (named "stdin");
// nullopt, said on standard error as "panel-host: NAME:...", when it cannot
// be read to its end.
std::optional<ScriptFile> readScript(const std::string& path);

}  // namespace vorn::panelhost
