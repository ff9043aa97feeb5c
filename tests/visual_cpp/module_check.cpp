// Korvel.dll and vorn_string.dll of the Visual C++ layout as a host loads
// them: their export and import tables under Visual C++'s names, the list
// of exception handlers in their load-configuration tables, the version
// resource and the identification marker of Korvel.dll.
//
//   module_check [--host-string-library]
//
// With --host-string-library, vorn_string.dll is a host's own, found where
// the loader finds it for Korvel.dll: only what Korvel.dll shows of it is
// checked, not what the library itself exports or imports.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "check.h"
#include "mapped_image.h"

namespace {

using vorn::check::MappedImage;

// A DLL from this program's folder, loaded for the length of a check.
class Module {
  public:
    // On every failure handle_ stays null, so a caller must test handle() before reading the
    // module. path_ is filled before the load is tried and stays empty if no path could be built.
    explicit Module(const char* name) {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        char* slash = std::strrchr(path, '\\');
        // The length up to and including the last backslash plus the name must stay below
        // MAX_PATH, which leaves room for the NUL. With MAX_PATH 260, a folder part of 250 and the
        // 10 letters of Korvel.dll make 260 and are refused.
        if (length > 0 && slash != nullptr &&
            static_cast<std::size_t>(slash + 1 - path) + std::strlen(name) < MAX_PATH) {
            std::strcpy(slash + 1, name);
            std::strcpy(path_, path);
            handle_ = LoadLibraryA(path_);
        }
        if (handle_ == nullptr) {
            std::printf("cannot load %s: error %lu\n", name, GetLastError());
        }
    }
    ~Module() {
        if (handle_ != nullptr) {
            FreeLibrary(handle_);
        }
    }
    // A copy would call FreeLibrary a second time for one LoadLibraryA and could unmap the module
    // while it is still being read.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    HMODULE handle() const { return handle_; }
    const char* path() const { return path_; }

  private:
    HMODULE handle_ = nullptr;
    char path_[MAX_PATH] = {};
};

// Compares without regard to case, since Windows ignores it in module names and an import table
// may spell them either way.
bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // tolower takes only the values of unsigned char and EOF, so a negative char must be
        // converted first.
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop ends at the first NUL of either name, so this holds only if both ended together:
    // "msvcrt" against "msvcrt.dll" compares NUL with '.' and gives false.
    return *a == *b;
}

bool exports(const MappedImage& image, const char* wanted) {
    bool found = false;
    // forEachExport can't be stopped early, so a match is kept in found while the remaining names
    // go by. Export names are case-sensitive, hence strcmp and not sameName.
    image.forEachExport([&](const char* name) { found = found || std::strcmp(name, wanted) == 0; });
    return found;
}

void korvelExportsOnlyTheFactory(const MappedImage& korvel) {
    int names = 0;
    const DWORD functions = korvel.forEachExport([&](const char* name) {
        ++names;
        VORN_CHECK_TEXT(name, "load_vorn_client_script");
    });
    // names counts what the visitor saw, functions the used slots of the address table. Checking
    // both rules out a second function exported by ordinal alone, which would give 1 and 2.
    VORN_CHECK_NUMBER(names, 1);
    VORN_CHECK_NUMBER(functions, 1);
}

// Korvel.dll imports the string library's classes under the names Visual C++
// gives them, each one that vorn_string.dll exports, and otherwise only
// msvcrt.dll and kernel32.dll, by name. The project's own library has its
// destructor out of line, so Korvel.dll imports it; a host's may not.
void korvelImportsTheStringLibraryByVisualCppNames(const MappedImage& korvel,
                                                   const MappedImage& strings, bool ownLibrary) {
    int fromStrings = 0;
    bool destructor = false;
    korvel.forEachImport([&](const char* module, const char* name) {
        VORN_CHECK(sameName(module, "vorn_string.dll") || sameName(module, "msvcrt.dll") ||
                   sameName(module, "kernel32.dll"));
        VORN_CHECK(name != nullptr);
        if (name == nullptr || !sameName(module, "vorn_string.dll")) {
            return;
        }
        ++fromStrings;
        VORN_CHECK(name[0] == '?');
        VORN_CHECK(exports(strings, name));
        destructor = destructor || std::strcmp(name, "??1vorn_string@@UAE@XZ") == 0;
    });
    VORN_CHECK(fromStrings > 0);
    VORN_CHECK(destructor || !ownLibrary);
}

void stringLibraryExportsItsClassesByVisualCppNames(const MappedImage& strings) {
    // Decorated names encode parameter types, constness and calling convention, so changing any of
    // these in a declaration means changing its entry here.
    const char* const wanted[] = {
        "??0vorn_string@@QAE@PBD@Z", "??1vorn_string@@UAE@XZ", "?split@vorn_string@@QBEHDAAV1@0@Z",
        "??0vorn_stringlist@@QAE@ABVvorn_string@@D@Z", "??8@YA_NABVvorn_string@@H@Z"};
    for (const char* name : wanted) {
        VORN_CHECK(exports(strings, name));
    }
    strings.forEachExport([](const char* name) { VORN_CHECK(name[0] == '?'); });
    strings.forEachImport([](const char* module, const char* name) {
        VORN_CHECK(sameName(module, "msvcrt.dll") || sameName(module, "kernel32.dll"));
        VORN_CHECK(name != nullptr);
    });
}

// The handlers Windows may call for the module: listed, in order (Windows
// looks a handler up by halving the list), and each in the module's code;
// and the module not marked as having none.
void listsItsExceptionHandlers(const MappedImage& image, const char* name) {
    // Printed first because the same checks run for two modules, and a failure below would not say
    // which one it concerns.
    std::printf("checking the exception handlers of %s\n", name);
    VORN_CHECK(
        (image.headers().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH) == 0);
    const IMAGE_LOAD_CONFIG_DIRECTORY32* configuration = image.loadConfiguration();
    VORN_CHECK(configuration != nullptr);
    if (configuration == nullptr) {
        return;
    }
    VORN_CHECK(configuration->Size >= sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32));
    VORN_CHECK(configuration->SEHandlerCount > 0);
    VORN_CHECK(configuration->SEHandlerTable != 0);
    // SEHandlerTable holds a full address, already adjusted by the loader, so it is cast directly
    // and not passed through at(). The entries it points to are RVAs, which is what inCode()
    // takes.
    const auto* handlers = reinterpret_cast<const DWORD*>(configuration->SEHandlerTable);
    for (DWORD i = 0; handlers != nullptr && i < configuration->SEHandlerCount; ++i) {
        VORN_CHECK(image.inCode(handlers[i]));
        // The comparison is strict, so a handler listed twice fails as well as one out of order.
        // The first entry has no predecessor to compare with.
        VORN_CHECK(i == 0 || handlers[i - 1] < handlers[i]);
    }
}

void korvelCarriesTheMarker(const MappedImage& korvel) {
    // sizeof marker counts the closing NUL, so the search matches only where the text ends exactly
    // there.
    static const char marker[] =
        "VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,"
        "author=Korvel project";
    bool found = false;
    korvel.forEachSection([&](const IMAGE_SECTION_HEADER& section) {
        // The module's own data, not what the loader may discard.
        if ((section.Characteristics & IMAGE_SCN_MEM_DISCARDABLE) != 0) {
            return;
        }
        const unsigned char* begin = korvel.at(section.VirtualAddress);
        // Adding on the left keeps the comparison free of unsigned wrap-around: a section shorter
        // than the marker fails the test at i = 0 and is not searched.
        for (DWORD i = 0; i + sizeof marker <= section.Misc.VirtualSize; ++i) {
            found = found || std::memcmp(begin + i, marker, sizeof marker) == 0;
        }
    });
    VORN_CHECK(found);
}

void korvelHasItsVersionResource(const char* path) {
    DWORD ignored = 0;
    // The version functions take a file name and not a handle, which is why Module keeps the path
    // it loaded from.
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    VORN_CHECK(size > 0);
    static char info[8192];
    if (size == 0 || size > sizeof info || !GetFileVersionInfoA(path, 0, size, info)) {
        vorn::check::fail(__FILE__, __LINE__, "the version resource reads back");
        return;
    }
    const struct {
        const char* name;
        const char* value;
    } texts[] = {{"FileDescription", "Monitoring destination for CAR bays"},
                 {"FileVersion", "1, 0, 0, 1"},
                 {"ProductVersion", "1, 0, 0, 1"},
                 {"InternalName", "Korvel"},
                 {"OriginalFilename", "Korvel"}};
    for (const auto& text : texts) {
        char query[128];
        // The key joins language 0809 and code page 04b0 in hexadecimal, the same pair the
        // Translation entry is checked for below. The two must change together.
        std::snprintf(query, sizeof query, "\\StringFileInfo\\080904b0\\%s", text.name);
        void* value = nullptr;
        UINT length = 0;
        VORN_CHECK(VerQueryValueA(info, query, &value, &length));
        VORN_CHECK_TEXT(static_cast<const char*>(value), text.value);
    }
    void* translation = nullptr;
    UINT length = 0;
    VORN_CHECK(VerQueryValueA(info, "\\VarFileInfo\\Translation", &translation, &length));
    // Four bytes are one pair of WORDs, language then code page, so this also demands that just
    // one translation is listed.
    VORN_CHECK_NUMBER(length, 4);
    if (translation != nullptr && length == 4) {
        VORN_CHECK_NUMBER(static_cast<const WORD*>(translation)[0], 0x0809);
        VORN_CHECK_NUMBER(static_cast<const WORD*>(translation)[1], 0x04b0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool ownLibrary = !(argc > 1 && std::strcmp(argv[1], "--host-string-library") == 0);
    const Module korvel("Korvel.dll");
    if (korvel.handle() == nullptr) {
        return 1;
    }
    const MappedImage korvelImage(korvel.handle());
    korvelExportsOnlyTheFactory(korvelImage);
    listsItsExceptionHandlers(korvelImage, "Korvel.dll");
    korvelCarriesTheMarker(korvelImage);
    korvelHasItsVersionResource(korvel.path());
    if (ownLibrary) {
        const Module strings("vorn_string.dll");
        if (strings.handle() == nullptr) {
            return 1;
        }
        const MappedImage stringsImage(strings.handle());
        korvelImportsTheStringLibraryByVisualCppNames(korvelImage, stringsImage, true);
        stringLibraryExportsItsClassesByVisualCppNames(stringsImage);
        listsItsExceptionHandlers(stringsImage, "vorn_string.dll");
    } else {
        // Loaded already, as Korvel.dll's import: the loader gives that one.
        const HMODULE strings = LoadLibraryA("vorn_string.dll");
        VORN_CHECK(strings != nullptr);
        if (strings == nullptr) {
            return 1;
        }
        korvelImportsTheStringLibraryByVisualCppNames(korvelImage, MappedImage(strings), false);
        FreeLibrary(strings);
    }
    return vorn::check::finish("module_check");
}
