// The program's name as the first word of a command it prints: a path made
// absolute, a name found on the PATH as it is, each a shell word.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process/program_command.h"

namespace vorn::panelhost {
namespace {

struct NameCase {
    std::string started;
    std::string command;
};

TEST(ProgramCommand, IsTheNameItWasStartedByAsItPastes) {
#if defined(_WIN32)
    GTEST_SKIP() << "the names here are POSIX paths";
#endif
    const std::string here = std::filesystem::current_path().lexically_normal().string();
    const NameCase cases[] = {
        {"panel-host", "panel-host"},
        {"build/bin/panel-host", here + "/build/bin/panel-host"},
        {"./bin/../panel-host", here + "/panel-host"},
        {"/opt/my tools/panel-host", "'/opt/my tools/panel-host'"},
        {"/opt/it's/panel-host", "'/opt/it'\\''s/panel-host'"},
    };
    for (const NameCase& given : cases) {
        noteProgramName(given.started);
        EXPECT_EQ(programCommand(), given.command) << given.started;
    }
    const std::string kept = programName();
    noteProgramName("");
    EXPECT_EQ(programName(), kept) << "an empty name changes nothing";
}

}  // namespace
}  // namespace vorn::panelhost
