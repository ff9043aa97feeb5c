// The files panel-host writes for its user: each made new and moved into
// place, so that whatever stood at the path (a file, a link, a link to
// nothing) is replaced and nothing a link points to is written; a place no
// new file can take is told before anything is written; and a write that
// fails leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"
#include "test_cases.h"
#include "text/new_file.h"

namespace vorn::panelhost {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many entries the folder holds: no temporary file may be left.
std::size_t entriesIn(const ScratchFolder& scratch, const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path(folder))) {
        ++count;
    }
    return count;
}

TEST(NewFile, IsWrittenWholeWhereNothingWasAndOverAFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path("out"));
    const std::string path = scratch.path("out/a.script");
    EXPECT_EQ(writeNewFile(path, "first\n"), "");
    EXPECT_EQ(contentsOf(path), "first\n");
    EXPECT_EQ(writeNewFile(path, std::string(100000, 'x')), "");
    EXPECT_EQ(contentsOf(path), std::string(100000, 'x'));
    EXPECT_EQ(entriesIn(scratch, "out"), 1u);
}

#if !defined(_WIN32)
// A link at the path is replaced by the new file; what it pointed to stays
// as it was, and a link to nothing makes nothing where it points.
TEST(NewFile, ReplacesALinkAndNeverWritesThroughIt) {
    struct Case {
        const char* name;
        bool targetThere;
    };
    const Case cases[] = {{"a link to a file", true}, {"a link to nothing", false}};
    for (const Case& link : cases) {
        ScratchFolder scratch;
        fs::create_directory(scratch.path("out"));
        const std::string victim = scratch.path("victim");
        if (link.targetThere) {
            scratch.write("victim", "the victim's own\n");
        }
        fs::create_symlink(victim, scratch.path("out/buttons.script"));
        const std::string path = scratch.path("out/buttons.script");
        EXPECT_EQ(newFilePlace(path).kind, NewFilePlace::Kind::free) << link.name;
        EXPECT_EQ(writeNewFile(path, "button 1 x \"\"\n"), "") << link.name;
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path))) << link.name;
        EXPECT_EQ(contentsOf(path), "button 1 x \"\"\n") << link.name;
        EXPECT_EQ(fs::exists(victim), link.targetThere) << link.name;
        if (link.targetThere) {
            EXPECT_EQ(contentsOf(victim), "the victim's own\n") << link.name;
        }
        EXPECT_EQ(entriesIn(scratch, "out"), 1u) << link.name;
    }
}
#endif

// What no new file can take is told before a write, and refused by one,
// which leaves nothing.
TEST(NewFile, RefusesAFolderADeviceAndAFolderThatIsNotThere) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path("folder"));
    struct Case {
        const char* name;
        std::string path;
        NewFilePlace::Kind kind;
    };
    const Case cases[] = {
        {"a folder", scratch.path("folder"), NewFilePlace::Kind::folder},
        {"in a folder that is not there", scratch.path("none/a.script"),
         NewFilePlace::Kind::shutFolder},
        {"in a file", scratch.write("file", "x") + "/a.script", NewFilePlace::Kind::shutFolder},
#if !defined(_WIN32)
        {"a device", "/dev/null", NewFilePlace::Kind::notAFile},
#endif
    };
    for (const Case& place : cases) {
        EXPECT_EQ(newFilePlace(place.path).kind, place.kind) << place.name;
        EXPECT_NE(writeNewFile(place.path, "x"), "") << place.name;
    }
    EXPECT_EQ(newFilePlace(scratch.path("none/a.script")).why,
              newFilePlace(scratch.path("none/b.script")).why);
    EXPECT_FALSE(fs::exists(scratch.path("none")));
    EXPECT_EQ(entriesIn(scratch, "folder"), 0u);
}

}  // namespace
}  // namespace vorn::panelhost
