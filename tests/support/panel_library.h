// The test host's panel library: loaded by file name at run time, as the
// host does, with the factory found by its plain export name (the loader
// panel-host uses), and found beside the test program.
#pragma once

#include <string>

#include "kit/panel_library.h"

namespace vorn::test {

using PanelFactory = vorn::PanelFactory;

class PanelLibrary : public kit::PanelLibrary {
  public:
    // Loads the library at `path`; throws kit::LoadError (a
    // std::runtime_error) naming the path and the loader's message when it
    // cannot be loaded or has no factory.
    using kit::PanelLibrary::PanelLibrary;

    // The file of the panel library `name` ("Korvel") beside this program,
    // unless the environment variable KORVEL_LIBRARY names another.
    static std::string besideProgram(const std::string& name);
    // The platform's file name of a panel library: name.so or name.dll.
    static std::string fileName(const std::string& name);
};

}  // namespace vorn::test
