// What validate makes of the lines a check's run told: the replay plays its
// events through the one the check failed in, and nothing after it; a
// failure found after the events, or in the start-up, plays them all; and
// the replays' folder is one that is there or can be made in one that is,
// checked before any check runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_folder.h"
#include "test_cases.h"
#include "validate/replay.h"

namespace vorn::panelhost {
namespace {

using test::Texts;

// The lines a check's child told: events, and lines that are none.
ScriptLines toldLines() {
    ScriptLines lines;
    const std::vector<ScriptLine> told = {
        {std::nullopt, "odd-replies 5"},
        {1, "button 1 x \"\""},
        {2, "query _events"},
        {std::nullopt, "mark-blocks start"},
        {3, "rebuild"},
        {std::nullopt, "check-blocks start"},
        {4, "quit"},
    };
    for (const ScriptLine& line : told) {
        lines.add(line);
    }
    return lines;
}

// The lines of a script's text.
Texts linesOf(std::string_view text) {
    Texts lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(ReplayScript, EndsWithTheEventTheCheckFailedIn) {
    struct Case {
        const char* name;
        const char* through;
        Texts lines;
        std::size_t events;
        bool stopped;
    };
    const Case cases[] = {
        {"the first event", "1", {"odd-replies 5", "button 1 x \"\""}, 1, true},
        // The lines a check added after the event are no part of it.
        {"a rebuild",
         "3",
         {"odd-replies 5", "button 1 x \"\"", "query _events", "mark-blocks start", "rebuild"},
         3,
         true},
        {"the whole check",
         "all",
         {"odd-replies 5", "button 1 x \"\"", "query _events", "mark-blocks start", "rebuild",
          "check-blocks start", "quit"},
         4,
         false},
        // A failure in the start-up, before any event.
        {"the start-up",
         "0",
         {"odd-replies 5", "button 1 x \"\"", "query _events", "mark-blocks start", "rebuild",
          "check-blocks start", "quit"},
         4,
         false},
    };
    const ScriptLines told = toldLines();
    for (const Case& replay : cases) {
        const ReplayScript script = replayScriptOf(told, replay.through);
        EXPECT_EQ(linesOf(script.text), replay.lines) << replay.name;
        EXPECT_EQ(script.events, replay.events) << replay.name;
        EXPECT_EQ(script.stopped, replay.stopped) << replay.name;
    }
}

TEST(ReplayFolder, IsOneThatIsThereOrCanBeMadeInOne) {
    test::ScratchFolder scratch;
    const std::string file = scratch.write("afile", "x");
    std::filesystem::create_directory(scratch.path("there"));
    struct Case {
        const char* name;
        std::string given;
        bool taken;
    };
    const Case cases[] = {
        {"a folder that is there", scratch.path("there"), true},
        {"one with a slash after it", scratch.path("there") + "/", true},
        {"one to make in a folder that is there", scratch.path("there/replays"), true},
        {"a file", file, false},
        {"one in a folder that is not there", scratch.path("none/replays"), false},
        {"one in a file", file + "/replays", false},
        {"nothing", "", false},
    };
    for (const Case& folder : cases) {
        ValidateOptions options;
        options.replayFolder = folder.given;
        std::string error;
        const std::optional<ReplayFolder> replays = replayFolderOf(options, error);
        EXPECT_EQ(replays.has_value(), folder.taken) << folder.name << ": " << error;
        EXPECT_EQ(error.empty(), folder.taken) << folder.name;
        if (replays) {
            EXPECT_EQ(replays->given, folder.given) << folder.name;
            EXPECT_TRUE(std::filesystem::path(replays->absolute).is_absolute()) << folder.name;
        }
    }
    // Nothing is made before a replay is written.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("there/replays")));
}

}  // namespace
}  // namespace vorn::panelhost
