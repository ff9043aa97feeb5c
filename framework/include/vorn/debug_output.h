// The panel system's one diagnostic channel. On Windows it is the debug
// output (OutputDebugStringA); elsewhere the text goes to standard error.
#pragma once

namespace vorn {

// Writes `text` exactly as given, with no line end added.
void writeDebugOutput(const char* text) noexcept;

}  // namespace vorn
