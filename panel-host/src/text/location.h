// Where a line of a script, or a step of a session, stands.
#pragma once

#include <string>

namespace vorn::panelhost {

// "FILE:LINE" for a line of a file (or of the prompt), or only a name
// ("start-up") for a step that is no line.
struct Location {
    std::string file;
    int line = 0;  // 0: not a line of the file

    std::string text() const { return line > 0 ? file + ":" + std::to_string(line) : file; }
};

}  // namespace vorn::panelhost
