// Loading a panel library by file name at run time, as the host does, and
// finding its factory by its plain export name.
#pragma once

#include <string>

#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"

namespace vorn::test {

using PanelFactory = vorn_client_callback* (*)(PanelHost* host, const char* folder);

class PanelLibrary {
  public:
    // Loads the library at `path`; throws std::runtime_error naming the path
    // and the loader's message when it cannot be loaded or has no factory.
    explicit PanelLibrary(const std::string& path);
    ~PanelLibrary();
    PanelLibrary(const PanelLibrary&) = delete;
    PanelLibrary& operator=(const PanelLibrary&) = delete;

    PanelFactory factory() const noexcept { return factory_; }
    const std::string& path() const noexcept { return path_; }

    // The file of the panel library `name` ("Korvel") beside this program,
    // unless the environment variable KORVEL_LIBRARY names another.
    static std::string besideProgram(const std::string& name);
    // The platform's file name of a panel library: name.so or name.dll.
    static std::string fileName(const std::string& name);

  private:
    void close() noexcept;

    std::string path_;
    void* handle_;
    PanelFactory factory_;
};

}  // namespace vorn::test
