#include "kit/panel_library.h"

#include "kit/module_file.h"
#include "visual_cpp_panel.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vorn::kit {

namespace {

#if defined(_WIN32)
std::string lastErrorText() {
    // Read before anything else, as later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char* message = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer, so
    // LocalFree must release it.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text = length > 0 && message != nullptr ? std::string(message, length)
                                                        : "error " + std::to_string(code);
    LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}
#endif

// `path`, when what it names may be given to the loader: a file that is no
// panel library by its header (a FIFO, which the loader would wait on, a
// device, which it would read without end, a file of no module's format) is
// refused first. A missing file is the loader's to tell.
const std::string& loadablePath(const std::string& path) {
    const ModuleHeader header = readModuleHeader(path);
    if (header.kind != FileKind::missing && !header.problem.empty()) {
        throw LoadError(path + ": " + header.problem);
    }
    return path;
}

void unload(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

}  // namespace

PanelLibrary::PanelLibrary(const std::string& path, std::optional<PanelLayout> layout)
    : path_(loadablePath(path)), layout_(chooseLayout(path, layout)) {
#if defined(_WIN32)
    // The full path, so that the library's own DLLs are looked for beside it.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        throw LoadError("cannot load " + path + ": " + lastErrorText());
    }
    HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        throw LoadError("cannot load " + path + ": " + lastErrorText());
    }
    handle_ = module;
    factory_ = reinterpret_cast<PanelFactory>(
        reinterpret_cast<void*>(GetProcAddress(module, kPanelFactoryName)));
#else
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw LoadError("cannot load " + path + ": " +
                        (error != nullptr ? error : "unknown error"));
    }
    factory_ = reinterpret_cast<PanelFactory>(dlsym(handle_, kPanelFactoryName));
#endif
    if (factory_ == nullptr) {
        unload(handle_);
        throw LoadError(path + " is no panel library: it has no export " + kPanelFactoryName);
    }
    if (layout_.layout != hostLayout()) {
        try {
            factory_ = holdVisualCppFactory(factory_);
        } catch (const LoadError& error) {
            unload(handle_);
            throw LoadError("cannot load " + path + ": " + error.what());
        }
        viewed_ = true;
    }
}

PanelLibrary::~PanelLibrary() {
    if (viewed_) {
        releaseVisualCppFactory(factory_);
    }
    unload(handle_);
}

std::string moduleHolding(const void* address) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    char path[MAX_PATH];
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(address), &module) ||
        GetModuleFileNameA(module, path, MAX_PATH) == 0) {
        return std::string();
    }
    const std::string file(path);
    return file.substr(file.find_last_of("\\/") + 1);
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    const std::string file(info.dli_fname);
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    return file.substr(file.find_last_of('/') + 1);
#endif
}

}  // namespace vorn::kit
