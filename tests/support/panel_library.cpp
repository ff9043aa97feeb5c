/*
 * Works out which file a panel library is loaded from: the running executable's directory, a slash
 * and the platform's file name, unless an environment variable replaces the whole path for one
 * library.
 */
#include "panel_library.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace vorn::test {

namespace {

std::string programDirectory() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
#else
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and gives -1 on failure, so the length bounds the text; a
    // failure leaves it empty, and the directory becomes ".".
    std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
#endif
    const std::size_t slash = program.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

}  // namespace

std::string PanelLibrary::fileName(const std::string& name) {
#if defined(_WIN32)
    return name + ".dll";
#else
    return name + ".so";
#endif
}

std::string PanelLibrary::besideProgram(const std::string& name) {
    if (const char* chosen = std::getenv("KORVEL_LIBRARY"); chosen != nullptr && name == "Korvel") {
        return chosen;
    }
    return programDirectory() + "/" + fileName(name);
}

}  // namespace vorn::test
