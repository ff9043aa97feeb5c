// Where the prompt keeps its history.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "run/prompt_history.h"

namespace vorn::panelhost {
namespace {

TEST(HistoryFile, InTheUsersStateFolder) {
    struct Case {
        const char* stateHome;
        const char* home;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"/state", "/home/e", "/state/panel-host/history"},
        {"/state/", "/home/e", "/state/panel-host/history"},
        {nullptr, "/home/e", "/home/e/.local/state/panel-host/history"},
        {"", "/home/e", "/home/e/.local/state/panel-host/history"},
        // A relative state folder is ignored, as the XDG base directories say.
        {"state", "/home/e", "/home/e/.local/state/panel-host/history"},
        {nullptr, nullptr, std::nullopt},
        {"state", "home", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(historyFile(c.stateHome, c.home), c.file)
            << (c.stateHome ? c.stateHome : "null") << " " << (c.home ? c.home : "null");
    }
}

}  // namespace
}  // namespace vorn::panelhost
