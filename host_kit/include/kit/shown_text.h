// Texts of the panel shown to a person, in traces and messages: one text
// stays on one line, and a long one is cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::kit {

// A panel text for a person: printable ASCII and characters of well-formed
// UTF-8 (an accented name, say) as they are; every other byte (control
// bytes, DEL, bytes of no whole UTF-8 character, and the invisible or
// text-moving characters: C1 controls, zero-width and direction marks, line
// separators, the byte-order mark) as \xNN, so that one text stays on one
// line and writes nothing to a terminal but itself.
std::string shown(std::string_view text);
// The same between double quotes, or null for a null pointer.
std::string quotedShown(const char* text);
std::string quotedShown(std::string_view text);

// Like quotedShown, cut short for a message: a text longer than `most` bytes
// shows its start and its length.
std::string briefQuoted(std::string_view text, std::size_t most = 100);
std::string briefQuoted(const char* text, std::size_t most = 100);

// A pointer as a person reads it, for a text that is not read.
std::string pointerText(const void* pointer);

}  // namespace vorn::kit
