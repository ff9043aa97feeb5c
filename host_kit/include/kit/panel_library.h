// Loading a panel library by file name at run time, as the host does, and
// finding its factory by its plain export name.
#pragma once

#include <stdexcept>
#include <string>

#include "vorn/panel_entry.h"

namespace vorn::kit {

class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PanelLibrary {
  public:
    // Loads the library at `path`. A bare file name means the file in the
    // current folder: the loader's search path is never used, so no other
    // library of that name is picked up by chance. Throws LoadError naming the
    // path and the loader's message when the library cannot be loaded or has
    // no factory.
    explicit PanelLibrary(const std::string& path);
    // Unloads the library: every panel it built must be gone by then.
    ~PanelLibrary();
    PanelLibrary(const PanelLibrary&) = delete;
    PanelLibrary& operator=(const PanelLibrary&) = delete;

    PanelFactory factory() const noexcept { return factory_; }
    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
    void* handle_ = nullptr;
    PanelFactory factory_ = nullptr;
};

// The file name (without folder) of the loaded module whose memory holds
// `address`: a program or library, its code or its own data; empty for
// memory of no module, such as the heap.
std::string moduleHolding(const void* address);

}  // namespace vorn::kit
