// Reading a script file whole: its lines as they are, kept in one text; the
// limits of every file of lines; and what is no regular file refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "fifo_without_writer.h"
#include "scratch_folder.h"
#include "script/script_file.h"
#include "test_cases.h"

namespace vorn::panelhost {
namespace {

test::Texts linesOf(const ScriptFile& script) {
    test::Texts lines;
    for (std::size_t at = 0; at < script.lineCount(); ++at) {
        lines.emplace_back(script.line(at));
    }
    return lines;
}

TEST(ScriptFiles, KeepEveryLineAsItIs) {
    std::istringstream in("\xef\xbb\xbfpick 5\n\n  expect RN 12 0 5  # a check\r\nquit");
    const ScriptReading reading = readScriptFrom(in, "a.script");
    EXPECT_FALSE(reading.problem.has_value());
    EXPECT_EQ(reading.script.name(), "a.script");
    EXPECT_EQ(linesOf(reading.script),
              (test::Texts{"pick 5", "", "  expect RN 12 0 5  # a check\r", "quit"}));
}

// A line of kMostLineBytes is kept; one byte more is refused by its number.
TEST(ScriptFiles, KeepALineAtTheLimitAndRefuseOneByteMore) {
    const std::string atLimit = "# " + std::string(kMostLineBytes - 2, 'c');
    std::istringstream whole("pick 1\n" + atLimit + "\n");
    const ScriptReading read = readScriptFrom(whole, "a.script");
    EXPECT_FALSE(read.problem.has_value());
    EXPECT_EQ(linesOf(read.script), (test::Texts{"pick 1", atLimit}));
    std::istringstream past("pick 1\n" + atLimit + "c\n");
    const ScriptReading refused = readScriptFrom(past, "a.script");
    ASSERT_TRUE(refused.problem.has_value());
    EXPECT_EQ(
        refused.problem->told("a.script"),
        "a.script:2: error: the line is longer than 4 MiB, the most a line may hold; the script "
        "is read no further");
}

// A script that cannot be read is said on standard error, and gives none.
TEST(ScriptFiles, ThatCannotBeReadGiveNone) {
    const test::ScratchFolder folder;
    EXPECT_FALSE(readScript(folder.path("none.script")).has_value());
    EXPECT_FALSE(readScript(folder.path("")).has_value());
    EXPECT_FALSE(
        readScript(folder.sized("large.script", "quit\n", kMostFileBytes + 1)).has_value());
    const std::optional<ScriptFile> read = readScript(folder.write("a.script", "pick 1\nquit\n"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(linesOf(*read), (test::Texts{"pick 1", "quit"}));
#if !defined(_WIN32)
    EXPECT_FALSE(readScript("/dev/zero").has_value());
    const test::FifoWithoutWriter fifo(folder.path("fifo.script"));
    ASSERT_TRUE(fifo.made());
    std::optional<ScriptFile> fromFifo;
    EXPECT_TRUE(fifo.returnsAtOnce([&] { fromFifo = readScript(fifo.path()); }));
    EXPECT_FALSE(fromFifo.has_value());
#endif
}

}  // namespace
}  // namespace vorn::panelhost
