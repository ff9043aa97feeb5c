// Which compiler's object layout a panel library has, and whether this host
// can drive it.
//
// The compiler that builds a panel library decides where callback() and the
// destructor stand in the panel object's table of operations and how they
// are called (vorn/visual_cpp_layout.h). A host learns the layout from the
// library file itself, before loading it: from the C++ names it imports (a
// panel imports the string library's classes, and Visual C++ and GCC spell
// those names differently), or from the runtime of either compiler that it
// imports. A host may also be told the layout; a library that shows the
// other one is refused, never called.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::kit {

enum class PanelLayout {
    gcc,        // GCC and Clang, MinGW included: callback() third, after two destructors
    visualCpp,  // Visual C++: a deleting destructor first, callback() second
};

// The word a person names the layout by ("gcc", "msvc"), and its name in a
// sentence ("the GCC layout", "the Visual C++ layout").
const char* layoutWord(PanelLayout layout) noexcept;
const char* layoutName(PanelLayout layout) noexcept;
// The layout a word names; nullopt for any other word.
std::optional<PanelLayout> layoutNamed(std::string_view word) noexcept;

// The layout of this program's own objects, and whether it can drive a
// library of `layout`: its own, and the Visual C++ layout in a 32-bit
// Windows program of another compiler.
PanelLayout hostLayout() noexcept;
bool drivesLayout(PanelLayout layout) noexcept;

// What the file at `path` shows of its layout; `layout` is nullopt when it
// shows none (or both, or cannot be read), and `evidence` says why, in words
// that follow "from" or "since" ("the Visual C++ names it imports, such as
// ...").
struct LayoutFinding {
    std::optional<PanelLayout> layout;
    std::string evidence;
    bool contradictory = false;  // it shows both layouts
};
LayoutFinding findLayout(const std::string& path);

// The layout a host drives the library at `path` with, and how it was
// settled, for the host to state.
struct LayoutChoice {
    PanelLayout layout = PanelLayout::gcc;
    std::string how;  // "from the Visual C++ names it imports, such as ...", "as asked", ...
};
// "the Visual C++ layout (from ...)".
std::string describe(const LayoutChoice& choice);

// Settles the layout of the library at `path`: the one it shows, which must
// be `asked` when a layout is asked for; else the one asked for; else this
// host's own. Throws LoadError (kit/panel_library.h), naming the path, when
// the library shows a layout other than the one asked for, shows both and
// none is asked for, or has a layout this host cannot drive.
LayoutChoice chooseLayout(const std::string& path, std::optional<PanelLayout> asked);

}  // namespace vorn::kit
