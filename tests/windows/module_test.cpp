// Korvel.dll as the 32-bit host loads it: one export, found by its plain
// name; nothing needed beside it but Windows and vorn_string.dll; the
// identification marker in the image the loader mapped.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "loaded_image.h"
#include "panel_library.h"
#include "test_cases.h"
#include "test_host.h"

namespace vorn::test {
namespace {

using test::operator<<;

// A DLL from this program's folder, loaded for the length of a test.
class Module {
  public:
    // A failed load does not throw: handle_ is then null, so each test asserts handle() before it
    // uses the module. The slashes are turned first because LoadLibrary expects backslashes in a
    // path.
    explicit Module(const std::string& name) : path_(PanelLibrary::besideProgram(name)) {
        std::replace(path_.begin(), path_.end(), '/', '\\');
        handle_ = LoadLibraryA(path_.c_str());
    }
    // Gives back the one reference that LoadLibraryA took; a failed load took none.
    ~Module() {
        if (handle_ != nullptr) {
            FreeLibrary(handle_);
        }
    }
    // A copy would release the same reference a second time and could unload the DLL while the
    // other object still uses it.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    HMODULE handle() const { return handle_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    HMODULE handle_;
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(KorvelExports, TheOnlyExportIsTheFactoryUnderItsPlainName) {
    const Module korvel("Korvel");
    ASSERT_NE(korvel.handle(), nullptr) << korvel.path() << ": error " << GetLastError();
    // Declared after korvel, so the mapping it reads outlives it.
    const LoadedImage image(korvel.handle());

    const std::vector<LoadedImage::Export> exports = image.namedExports();
    ASSERT_EQ(exports.size(), 1u);
    // Not _load_vorn_client_script, nor with an @8 of a stdcall name.
    EXPECT_EQ(exports[0].name, "load_vorn_client_script");
    // A function exported without a name is missing from namedExports() but would raise this count
    // to 2.
    EXPECT_EQ(image.exportedFunctionCount(), 1u) << "exports by ordinal only";

    // The loader's own lookup must agree with the address read from the export table.
    const FARPROC found = GetProcAddress(korvel.handle(), "load_vorn_client_script");
    EXPECT_EQ(reinterpret_cast<const void*>(found), exports[0].address);
}

TEST(KorvelExports, TheFactoryFoundByNameBuildsAPanelThatTheHostDestroys) {
    const Module korvel("Korvel");
    ASSERT_NE(korvel.handle(), nullptr) << korvel.path() << ": error " << GetLastError();
    // The detour through void* keeps GCC from warning about a cast between unlike function types.
    const auto factory = reinterpret_cast<PanelFactory>(
        reinterpret_cast<void*>(GetProcAddress(korvel.handle(), "load_vorn_client_script")));
    ASSERT_NE(factory, nullptr);

    TestHost host;
    host.defaultReply = "1";
    {
        // The inner block ends the panel before the commands are read, so that those of its
        // teardown are among them, and before korvel unloads the code the panel runs.
        HostedPanel panel(host, factory, "bay");
        ASSERT_NE(panel.object(), nullptr);
    }
    const Texts commands = host.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "SD 'CAR Package Names'");
    EXPECT_EQ(commands.back(), "AS");
    EXPECT_EQ(host.violations(), Texts{});
}

struct ImportCase {
    const char* module;
    bool importsTheStringLibrary;
    static constexpr auto kNamedBy = &ImportCase::module;
};

class ModuleImports : public ::testing::TestWithParam<ImportCase> {};

// No MinGW runtime DLL (libgcc, libstdc++, winpthread) may be needed: the
// host's folder holds only the panel library and vorn_string.dll.
TEST_P(ModuleImports, NeedOnlyWindowsAndTheStringLibrary) {
    const Module module(GetParam().module);
    ASSERT_NE(module.handle(), nullptr) << module.path() << ": error " << GetLastError();
    char systemDirectory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(systemDirectory, MAX_PATH);
    ASSERT_GT(length, 0u);
    // On success the result excludes the NUL and is below MAX_PATH; a buffer too small gives the
    // size needed instead, and the text could not be used.
    ASSERT_LT(length, static_cast<UINT>(MAX_PATH));

    bool stringLibrary = false;
    for (const std::string& imported : LoadedImage(module.handle()).importedModules()) {
        // Windows ignores case in module names, and the import table keeps whatever case the
        // linker wrote.
        if (lowerCase(imported) == "vorn_string.dll") {
            stringLibrary = true;
            continue;
        }
        // For a 32-bit process on 64-bit Windows, file access to this folder is redirected to the
        // 32-bit system DLLs.
        const std::string inSystem = std::string(systemDirectory) + "\\" + imported;
        EXPECT_NE(GetFileAttributesA(inSystem.c_str()), INVALID_FILE_ATTRIBUTES)
            << GetParam().module << " needs " << imported << ", which Windows does not provide";
    }
    // Checked both ways: Korvel must import the string library, and vorn_string must not list
    // itself.
    EXPECT_EQ(stringLibrary, GetParam().importsTheStringLibrary);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ModuleImports,
                         ::testing::Values(ImportCase{"Korvel", true},
                                           ImportCase{"vorn_string", false}));

TEST(KorvelMarker, IsInTheLoadedImageOutsideDebugData) {
    const Module korvel("Korvel");
    ASSERT_NE(korvel.handle(), nullptr) << korvel.path() << ": error " << GetLastError();
    // The NUL is added as a char, since one inside the literal would end the text there. With it
    // the search matches only where the text ends after "project", not where it runs on.
    const std::string marker =
        std::string("VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,") +
        "author=Korvel project" + '\0';

    bool found = false;
    // The LoadedImage is a temporary, but the sections point into the mapped module, which korvel
    // keeps loaded.
    for (const LoadedImage::Section& section : LoadedImage(korvel.handle()).sections()) {
        // Debug data and relocations are discardable; the marker must be in
        // the module's own data.
        if ((section.characteristics & IMAGE_SCN_MEM_DISCARDABLE) != 0) {
            continue;
        }
        const auto* end = section.begin + section.size;
        // std::search returns end when there is no match, also when the section is shorter than
        // the marker.
        if (std::search(section.begin, end, marker.begin(), marker.end()) != end) {
            found = true;
        }
    }
    EXPECT_TRUE(found) << "the marker is only in discardable sections, or nowhere";
}

}  // namespace
}  // namespace vorn::test
