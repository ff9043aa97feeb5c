// Loading a panel library by file name at run time, as the host does, and
// finding its factory by its plain export name.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "kit/panel_layout.h"
#include "vorn/panel_entry.h"

namespace vorn::kit {

class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The most libraries of the Visual C++ layout that a host of another
// compiler holds loaded at once (the same library loaded twice counts once).
inline constexpr std::size_t kMostVisualCppLibraries = 16;

class PanelLibrary {
  public:
    // Loads the library at `path`, with its layout settled by chooseLayout()
    // (kit/panel_layout.h): the one it shows, which must be `layout` when one
    // is asked for. A bare file name means the file in the current folder:
    // the loader's search path is never used, so no other library of that
    // name is picked up by chance. Throws LoadError naming the path and the
    // reason when the file is no panel library by its header
    // (readModuleHeader(), kit/module_file.h) or the layout cannot be driven,
    // and the loader's message when the library cannot be loaded or has no
    // factory.
    explicit PanelLibrary(const std::string& path,
                          std::optional<PanelLayout> layout = std::nullopt);
    // Unloads the library: every panel it built must be gone by then.
    ~PanelLibrary();
    PanelLibrary(const PanelLibrary&) = delete;
    PanelLibrary& operator=(const PanelLibrary&) = delete;

    // The factory as this host calls it: it builds panels that the host
    // drives as objects of its own layout, whatever the library's (for a
    // library of the Visual C++ layout, each is a view of the library's
    // object).
    PanelFactory factory() const noexcept { return factory_; }
    const std::string& path() const noexcept { return path_; }
    // The library's layout, and how it was settled.
    const LayoutChoice& layout() const noexcept { return layout_; }

  private:
    std::string path_;
    LayoutChoice layout_;
    void* handle_ = nullptr;
    PanelFactory factory_ = nullptr;
    bool viewed_ = false;  // factory_ builds views of the library's objects
};

// The file name (without folder) of the loaded module whose memory holds
// `address`: a program or library, its code or its own data; empty for
// memory of no module, such as the heap.
std::string moduleHolding(const void* address);

}  // namespace vorn::kit
