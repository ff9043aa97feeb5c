// Colour on a terminal: the one place that decides whether a stream gets
// colour and writes it. By --color: "always" colours, "never" does not, and
// "auto" (the default) colours a stream only when it is a terminal, NO_COLOR
// is unset or empty (no-color.org) and TERM names a terminal other than
// "dumb"; never on Windows, whose console shows the escapes as text unless
// told otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// How --color decides.
enum class ColourChoice { byTerminal, always, never };

// The word of --color by default: colour by the terminal.
inline constexpr char kColourByTerminal[] = "auto";
// The words of --color, kColourByTerminal first.
const std::vector<std::string>& colourWords();
// The choice `word` (one of colourWords()) names.
ColourChoice colourChoiceNamed(std::string_view word);
// How colourWanted decides from now on, in the whole process.
void chooseColour(ColourChoice choice);

// What a line tells, and so its colour: a failure or a violation (red), a
// note (yellow), or anything else (none).
enum class Tone { plain, failure, note };

// Whether what is written to `stream` may carry colour.
bool colourWanted(std::FILE* stream);

// `text` in the colour of `tone` when `colour`, else as it is. Only its
// first line is coloured: the lines after it are its details.
std::string toned(std::string_view text, Tone tone, bool colour);

}  // namespace vorn::panelhost
