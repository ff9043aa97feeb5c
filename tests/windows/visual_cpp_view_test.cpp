// The host kit's view of the Visual C++ layout, from this MinGW program, on
// the modules of the clang-cl build (the folder VORN_VISUAL_CPP_MODULES
// names): Korvel.dll of that layout driven as a panel of this host's own
// layout, its operation table as Visual C++ lays it out, and the number of
// such libraries a host holds at once. This program imports no string
// library, so that the one beside those modules is the one they bind to.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "car_bay.h"
#include "kit/host_records.h"
#include "kit/panel_library.h"
#include "test_host.h"
#include "vorn/visual_cpp_layout.h"

namespace vorn::test {
namespace {

using Texts = std::vector<std::string>;

std::string modulesFolder() {
    const char* folder = std::getenv("VORN_VISUAL_CPP_MODULES");
    return folder == nullptr ? std::string() : folder;
}

class VisualCppKorvel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (modulesFolder().empty()) {
            GTEST_SKIP() << "VORN_VISUAL_CPP_MODULES names no folder of the clang-cl build";
        }
        for (const car_bay::Answer& answer : car_bay::kStartUpAnswers) {
            host.reply(answer.command, answer.reply);
        }
        host.reply(car_bay::kPickAnswer.command, car_bay::kPickAnswer.reply);
    }

    static std::string korvel() { return modulesFolder() + "/Korvel.dll"; }

    TestHost host;
};

const Texts kStartUp = {"SD 'CAR Package Names'",
                        "SD 'CAR Package XPTS'",
                        "SD 'CAR SDI Router'",
                        "SD 'CAR Audio Router'",
                        "RN 12 1 361",
                        "PS '1' 'bay/Korvel.vorn_ui'",
                        "TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'",
                        "TP 'statesheet=ZQ_Tally_Red' '1' 'AudioEnable'",
                        "RR 13 40 40",
                        "RR 14 41 41",
                        "RP 13 40 40",
                        "RP 14 41 41"};

TEST_F(VisualCppKorvel, IsDrivenThroughTheViewAsAPanelOfThisHostsLayout) {
    const kit::PanelLibrary library(korvel());
    ASSERT_EQ(library.layout().layout, kit::PanelLayout::visualCpp) << library.layout().how;
    {
        HostedPanel panel(host, library.factory(), "bay");
        ASSERT_NE(panel.object(), nullptr);
        EXPECT_EQ(host.takeCommands(), kStartUp);
        panel.button("1", "Sources", "index=5");
        EXPECT_EQ(host.takeCommands(),
                  (Texts{"RN 12 0 5", "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0", "ET 1 250"}));
        panel.revertive(13, 40, "VT 1");
        panel.timer(1);
        EXPECT_EQ(host.takeCommands(), (Texts{"TP 'text=VT 1' '1' 'video_source'", "ET 1",
                                              "TP 'select=-1' '1' 'Sources'"}));
        EXPECT_EQ(panel.query("_events"), "notify=*");
        EXPECT_EQ(panel.callback(nullptr, 8), nullptr);
    }
    EXPECT_EQ(host.takeCommands(), (Texts{"RU 13", "RU 14", "AS"}));
    EXPECT_EQ(host.violations(), Texts{});
}

// The panel object's own table, as a host built with Visual C++ calls it:
// callback() second, the deleting destructor first, whose flag says whether
// the object's memory goes too.
TEST_F(VisualCppKorvel, HasTheDeletingDestructorFirstAndCallbackSecond) {
    // The full path, so that the loader looks beside it for the string
    // library first, as the host kit's loader does.
    char path[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(korvel().c_str(), MAX_PATH, path, nullptr), 0u);
    const HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr) << korvel() << ": error " << GetLastError();
    const auto factory = reinterpret_cast<PanelFactory>(
        reinterpret_cast<void*>(GetProcAddress(module, kPanelFactoryName)));
    ASSERT_NE(factory, nullptr);

    auto* panel = reinterpret_cast<VisualCppPanel*>(factory(&host, "bay"));
    ASSERT_NE(panel, nullptr);
    host.settle();
    host.takeCommands();
    char* answer = panel->callback(const_cast<char*>("_events"), PARENT_QUERY);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "notify=*");
    EXPECT_EQ(panel->callback(answer, RELEASE_TEXT), nullptr);
    EXPECT_EQ(panel->callback(kit::timerData(1), TIMER), nullptr);  // the deselect tick
    EXPECT_EQ(host.takeCommands(), (Texts{"ET 1", "TP 'select=-1' '1' 'Sources'"}));

    // Without the flag the teardown runs and the memory stays: the library
    // allocated it from msvcrt.dll, and this program frees it there.
    EXPECT_EQ(panel->destroy(0), panel);
    EXPECT_EQ(host.takeCommands(), (Texts{"RU 13", "RU 14", "AS"}));
    EXPECT_GE(_msize(panel), sizeof(void*));
    std::free(panel);
    host.settle();
    EXPECT_EQ(host.violations(), Texts{});
    FreeLibrary(module);
}

// Copies of Korvel.dll under names of their own in a folder of the test,
// beside the string library they import.
class KorvelCopies {
  public:
    explicit KorvelCopies(std::size_t count) {
        char temporary[MAX_PATH];
        GetTempPathA(MAX_PATH, temporary);
        folder_ = std::string(temporary) + "visual_cpp_view_test_" +
                  std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder_.c_str(), nullptr);
        copy("vorn_string.dll", "vorn_string.dll");
        for (std::size_t i = 0; i < count; ++i) {
            paths_.push_back(copy("Korvel.dll", "Korvel" + std::to_string(i) + ".dll"));
        }
    }
    ~KorvelCopies() {
        for (const std::string& path : paths_) {
            DeleteFileA(path.c_str());
        }
        DeleteFileA((folder_ + "\\vorn_string.dll").c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    KorvelCopies(const KorvelCopies&) = delete;
    KorvelCopies& operator=(const KorvelCopies&) = delete;

    const std::vector<std::string>& paths() const { return paths_; }

  private:
    std::string copy(const std::string& from, const std::string& to) {
        const std::string target = folder_ + "\\" + to;
        EXPECT_TRUE(CopyFileA((modulesFolder() + "/" + from).c_str(), target.c_str(), FALSE))
            << from << ": error " << GetLastError();
        return target;
    }

    std::string folder_;
    std::vector<std::string> paths_;
};

// Each library of the Visual C++ layout takes one of the host's factories
// while it is loaded; the same library loaded twice takes one.
TEST_F(VisualCppKorvel, AHostHoldsAtMostSoManyOfThemAtOnce) {
    const KorvelCopies copies(kit::kMostVisualCppLibraries + 1);
    std::vector<std::unique_ptr<kit::PanelLibrary>> loaded;
    for (std::size_t i = 0; i < kit::kMostVisualCppLibraries; ++i) {
        loaded.push_back(std::make_unique<kit::PanelLibrary>(copies.paths()[i]));
    }
    const kit::PanelLibrary again(copies.paths()[0]);
    EXPECT_EQ(again.factory(), loaded[0]->factory());
    const std::string last = copies.paths().back();
    try {
        const kit::PanelLibrary oneMore(last);
        ADD_FAILURE() << "a library past the limit was loaded";
    } catch (const kit::LoadError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot load " + last + ": more than " +
                                                 std::to_string(kit::kMostVisualCppLibraries) +
                                                 " libraries of the Visual C++ layout at once");
    }

    // Each library's factory builds panels of that library.
    for (const auto& library : loaded) {
        HostedPanel panel(host, library->factory(), "bay");
        ASSERT_NE(panel.object(), nullptr);
    }
    loaded.pop_back();
    const kit::PanelLibrary inItsPlace(last);
    { HostedPanel panel(host, inItsPlace.factory(), "bay"); }
    // Start-up and teardown (RU, RU, AS) of each panel.
    EXPECT_EQ(host.takeCommands().size(),
              (kit::kMostVisualCppLibraries + 1) * (kStartUp.size() + 3));
    EXPECT_EQ(host.violations(), Texts{});
}

}  // namespace
}  // namespace vorn::test
