/*
 * Cuts a text at its line feeds in one pass.
 */
#include "text/text_lines.h"

#include <algorithm>

namespace vorn::panelhost {

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        // Steps past the line feed, so "a\n" gives one line and "a\n\nb" three, the second empty.
        at = end + 1;
    }
    return lines;
}

}  // namespace vorn::panelhost
