// The JSON strings of the trace's --json form.
#pragma once

#include <string>
#include <string_view>

namespace vorn::panelhost {

// `text` as a JSON string literal, quotes included. Panel texts are 8-bit and
// carry no character set of their own, so each byte becomes the character of
// the same number (U+0000 to U+00FF): printable ASCII as itself, '"' and '\'
// escaped, every other byte as \u00XX. A reader gets every byte back exactly,
// and the output is plain ASCII, valid JSON whatever the text holds.
std::string jsonString(std::string_view text);

}  // namespace vorn::panelhost
