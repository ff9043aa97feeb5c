// A text of lines, such as what a child wrote to standard error, cut into
// its lines.
#pragma once

#include <string>
#include <vector>

namespace vorn::panelhost {

// The lines of `text`, each without its line end ("\n" or "\r\n"); a last
// line without one counts too.
std::vector<std::string> textLines(const std::string& text);

}  // namespace vorn::panelhost
