/*
 * Reads a script into one string and a table of line ends, from a path or from standard input.
 * Both readers append line by line through a callback and carry back the problem, if any;
 * readScript() then passes the result through one check that hands the script over only if it was
 * read to its end.
 */
#include "script/script_file.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "text/wrong_input.h"

namespace vorn::panelhost {

namespace {

// A line's end fits the offsets the lines are kept at.
static_assert(kMostFileBytes <= UINT32_MAX);

constexpr char kNoun[] = "script";
constexpr char kStandardInput[] = "-";

std::optional<ScriptFile> toldUnlessWhole(ScriptReading reading) {
    if (reading.problem) {
        const std::string told = reading.problem->told(reading.script.name());
        std::fprintf(stderr, "%s\n", told.c_str());
        noteWrongInput(told);
        return std::nullopt;
    }
    // A member of a parameter is not moved by a plain return; without std::move the whole text
    // would be copied.
    return std::move(reading.script);
}

}  // namespace

std::string_view ScriptFile::line(std::size_t at) const {
    const std::size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(start, ends_[at] - start);
}

void ScriptFile::add(std::string_view line) {
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

ScriptReading readScriptFrom(std::istream& in, const std::string& name, const LineLimits& limits) {
    ScriptReading reading{ScriptFile(name), std::nullopt};
    reading.problem = readLineStream(
        in, kNoun,
        [&reading](std::string_view line, int) {
            reading.script.add(line);
            return true;
        },
        limits);
    return reading;
}

std::optional<ScriptFile> readScript(const std::string& path) {
    if (path == kStandardInput) {
        return toldUnlessWhole(readScriptFrom(std::cin, "stdin"));
    }
    ScriptReading reading{ScriptFile(path), std::nullopt};
    reading.problem = readLineFile(path, kNoun, [&reading](std::string_view line, int) {
        reading.script.add(line);
        return true;
    });
    return toldUnlessWhole(std::move(reading));
}

}  // namespace vorn::panelhost
