/*
 * One choice for the whole process, set by chooseColour, decides in colourWanted whether a stream
 * gets colour; while it is byTerminal, the environment and the stream are asked anew on each call.
 * The caller passes that answer to toned, which asks nothing itself.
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

ColourChoice chosenColour = ColourChoice::byTerminal;

// Whether `stream` is a terminal that shows colour and its user has not
// asked for none.
bool terminalShowsColour(std::FILE* stream) {
#if defined(_WIN32)
    (void)stream;
    return false;
#else
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') {
        return false;
    }
    const char* terminal = std::getenv("TERM");
    if (terminal == nullptr || terminal[0] == '\0' || std::string_view(terminal) == "dumb") {
        return false;
    }
    // fileno needs a stream, so null is ruled out first.
    return stream != nullptr && isatty(fileno(stream)) != 0;
#endif
}

}  // namespace

const std::vector<std::string>& colourWords() {
    static const std::vector<std::string> words = {kColourByTerminal, "always", "never"};
    return words;
}

// Any word but "always" and "never", a misspelt one too, gives byTerminal.
ColourChoice colourChoiceNamed(std::string_view word) {
    return word == "always"  ? ColourChoice::always
           : word == "never" ? ColourChoice::never
                             : ColourChoice::byTerminal;
}

void chooseColour(ColourChoice choice) {
    chosenColour = choice;
}

bool colourWanted(std::FILE* stream) {
    switch (chosenColour) {
        case ColourChoice::always:
            return true;
        case ColourChoice::never:
            return false;
        case ColourChoice::byTerminal:
            break;
    }
    return terminalShowsColour(stream);
}

std::string toned(std::string_view text, Tone tone, bool colour) {
    if (!colour || tone == Tone::plain) {
        return std::string(text);
    }
    // Without a line break find gives npos, which min cuts to the size, so the whole text is
    // coloured. For "a\nb" the colour is turned off before the line break.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string line = escapeOf(tone);
    line += text.substr(0, end);
    line += kColourOff;
    line += text.substr(end);
    return line;
}

}  // namespace vorn::panelhost
