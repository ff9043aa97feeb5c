/*
 * Judges whether a stream may carry colour and, apart from that, wraps text in ANSI escapes; toned
 * trusts its flag and does not look at a stream.
 */
#include "text/terminal_colour.h"

#include <algorithm>
#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

const char* escapeOf(Tone tone) noexcept {
    switch (tone) {
        case Tone::failure:
            return "\x1b[31m";
        case Tone::note:
            return "\x1b[33m";
        case Tone::plain:
            break;
    }
    return "";
}

const char kColourOff[] = "\x1b[0m";

}  // namespace

bool colourWanted(std::FILE* stream) {
#if defined(_WIN32)
    (void)stream;
    return false;
#else
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') {
        return false;
    }
    return stream != nullptr && isatty(fileno(stream)) != 0;
#endif
}

std::string toned(std::string_view text, Tone tone, bool colour) {
    if (!colour || tone == Tone::plain) {
        return std::string(text);
    }
    // Without a newline find gives npos; min makes that the size, so substr(end) is empty instead
    // of throwing.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string line = escapeOf(tone);
    line += text.substr(0, end);
    // The reset stands before the newline, which leaves later lines uncoloured.
    line += kColourOff;
    line += text.substr(end);
    return line;
}

}  // namespace vorn::panelhost
