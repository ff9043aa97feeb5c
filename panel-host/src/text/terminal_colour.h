// Colour on a terminal: the one place that decides whether a stream gets
// colour and writes it. A stream gets colour only when it is a terminal and
// NO_COLOR is unset or empty (no-color.org); never on Windows, whose console
// shows the escapes as text unless told otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::panelhost {

// What a line tells, and so its colour: a failure or a violation (red), a
// note (yellow), or anything else (none).
enum class Tone { plain, failure, note };

// Whether what is written to `stream` may carry colour.
bool colourWanted(std::FILE* stream);

// `text` in the colour of `tone` when `colour`, else as it is. Only its
// first line is coloured: the lines after it are its details.
std::string toned(std::string_view text, Tone tone, bool colour);

}  // namespace vorn::panelhost
