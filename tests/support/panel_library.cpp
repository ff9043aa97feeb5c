#include "panel_library.h"

#include <cstdlib>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace vorn::test {

namespace {

const char* const kFactoryName = "load_vorn_client_script";

std::string programDirectory() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
#else
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
#endif
    const std::size_t slash = program.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

}  // namespace

PanelLibrary::PanelLibrary(const std::string& path)
    : path_(path), handle_(nullptr), factory_(nullptr) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        throw std::runtime_error("cannot load " + path + ": error " +
                                 std::to_string(GetLastError()));
    }
    handle_ = module;
    factory_ = reinterpret_cast<PanelFactory>(
        reinterpret_cast<void*>(GetProcAddress(module, kFactoryName)));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (error ? error : "unknown error"));
    }
    factory_ = reinterpret_cast<PanelFactory>(dlsym(handle_, kFactoryName));
#endif
    if (factory_ == nullptr) {
        close();
        throw std::runtime_error(path + " has no " + kFactoryName);
    }
}

PanelLibrary::~PanelLibrary() {
    close();
}

void PanelLibrary::close() noexcept {
    if (handle_ == nullptr) {
        return;
    }
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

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
