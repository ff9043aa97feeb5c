/*
 * Works out the history path from two environment values, then makes its folder and gives the path
 * only if that folder is really there, so a caller with no path simply goes without a saved
 * history.
 */
#include "run/prompt_history.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vorn::panelhost {

std::optional<std::string> historyFile(const char* xdgStateHome, const char* home) {
    std::string folder;
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
        folder = xdgStateHome;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.local/state";
    } else {
        return std::nullopt;
    }
    // "/home/a/state//" becomes "/home/a/state"; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/panel-host/history";
}

std::optional<std::string> historyFileMade() {
    const std::optional<std::string> file =
        historyFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (!file) {
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path(*file).parent_path();
    std::error_code error;
    // True only when the folder was newly made, so one that already existed keeps its permissions.
    if (std::filesystem::create_directories(folder, error)) {
        // What an engineer typed stays theirs.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    // Decides alone whether the path is usable; errors from the steps above are not looked at.
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace vorn::panelhost
