#include "process/program_command.h"

#include <filesystem>
#include <system_error>

#include "text/shell_word.h"

namespace vorn::panelhost {

namespace {

std::string& noted() {
    static std::string name = "panel-host";
    return name;
}

// Whether `started` names a folder as well as a file; a bare name is one
// the shell found on the PATH, and pastes as it is.
bool holdsFolder(const std::string& started) {
#if defined(_WIN32)
    return started.find_first_of("/\\:") != std::string::npos;
#else
    return started.find('/') != std::string::npos;
#endif
}

std::string absoluteOf(const std::string& started) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(started, failed);
    return failed ? started : absolute.lexically_normal().string();
}

}  // namespace

void noteProgramName(const std::string& started) {
    if (!started.empty()) {
        noted() = holdsFolder(started) ? absoluteOf(started) : started;
    }
}

const std::string& programName() {
    return noted();
}

std::string programCommand() {
    return shellWord(programName());
}

}  // namespace vorn::panelhost
