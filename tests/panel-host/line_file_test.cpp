// Reading files of lines within limits: lines as they end, a line and a file
// at their limits and one byte past them, and whatever is no regular file
// refused at once by what it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fifo_without_writer.h"
#include "scratch_folder.h"
#include "test_cases.h"
#include "text/line_file.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;
using test::Texts;

struct Reading {
    Texts lines;
    std::vector<int> numbers;
    std::optional<LineFileProblem> problem;
};

LineSink into(Reading& reading) {
    return [&reading](std::string_view line, int number) {
        reading.lines.emplace_back(line);
        reading.numbers.push_back(number);
        return true;
    };
}

Reading readText(const std::string& text, const LineLimits& limits = LineLimits{}) {
    std::istringstream in(text);
    Reading reading;
    reading.problem = readLineStream(in, "script", into(reading), limits);
    return reading;
}

Reading readPath(const std::string& path) {
    Reading reading;
    reading.problem = readLineFile(path, "facility file", into(reading));
    return reading;
}

// Lines of `length` bytes ('x's) and a line end, `count` of them, made as
// they are read, and `extra` bytes more ('x's, without a line end): a stream
// as large as a limit without holding it.
class MadeLines : public std::streambuf {
  public:
    MadeLines(std::uint64_t count, std::size_t length, std::uint64_t extra)
        : left_(count * (length + 1) + extra),
          lineBytes_(length + 1),
          lines_(count * (length + 1)) {}

  protected:
    int_type underflow() override {
        if (left_ == 0) {
            return traits_type::eof();
        }
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof buffer_));
        std::fill(buffer_, buffer_ + size, 'x');
        // Each line end in this part of the stream.
        for (std::uint64_t end = made_ + (lineBytes_ - 1 - made_ % lineBytes_);
             end < made_ + size && end < lines_; end += lineBytes_) {
            buffer_[end - made_] = '\n';
        }
        made_ += size;
        left_ -= size;
        setg(buffer_, buffer_, buffer_ + size);
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    char buffer_[65536];
    std::uint64_t left_;
    std::uint64_t lineBytes_;
    std::uint64_t lines_;
    std::uint64_t made_ = 0;
};

struct CutCase {
    const char* name;
    std::string text;
    Texts lines;
};

// By its name: GoogleTest would otherwise print the case's bytes, padding
// and all.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class LineCutting : public ::testing::TestWithParam<CutCase> {};

// Each line as it ends, numbered from 1; a byte-order mark only at the start.
TEST_P(LineCutting, GivesEachLineAsItEnds) {
    const Reading reading = readText(GetParam().text);
    EXPECT_FALSE(reading.problem.has_value());
    EXPECT_EQ(reading.lines, GetParam().lines);
    for (std::size_t i = 0; i < reading.numbers.size(); ++i) {
        EXPECT_EQ(reading.numbers[i], static_cast<int>(i + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineCutting,
    ::testing::Values(CutCase{"empty", "", {}}, CutCase{"one without an end", "a", {"a"}},
                      CutCase{"one with an end", "a\n", {"a"}},
                      CutCase{"the last without an end", "a\nb", {"a", "b"}},
                      CutCase{"blank lines", "\n\n", {"", ""}},
                      CutCase{"carriage returns stay", "a\r\nb\r\n", {"a\r", "b\r"}},
                      CutCase{"a byte-order mark at the start",
                              "\xef\xbb\xbf"
                              "a\n\xef\xbb\xbf"
                              "b\n",
                              {"a",
                               "\xef\xbb\xbf"
                               "b"}},
                      CutCase{"NUL bytes stay", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
                      CutCase{"a line over many reads",
                              std::string(200000, 'l') + "\nb",
                              {std::string(200000, 'l'), "b"}}));

// A line of kMostLineBytes is read; one byte more is refused by its number,
// after the lines before it, and nothing after it is read.
TEST(LineLimits, ALineAtTheLimitIsReadAndOneByteMoreIsRefused) {
    const std::string atLimit(kMostLineBytes, 'x');
    for (const std::string& end : {std::string("\nlast\n"), std::string()}) {
        const Reading reading = readText("one\n" + atLimit + "\n" + atLimit + "y" + end);
        ASSERT_TRUE(reading.problem.has_value());
        EXPECT_EQ(reading.problem->line, 3);
        EXPECT_EQ(reading.problem->told("a.script"),
                  "a.script:3: error: the line is longer than 4 MiB, the most a line may hold; the "
                  "script is read no further");
        ASSERT_EQ(reading.lines.size(), 2u);
        EXPECT_EQ(reading.lines[1], atLimit);
    }
}

// A file of kMostFileBytes is read to its end; one byte more is refused.
TEST(LineLimits, AFileAtTheLimitIsReadAndOneByteMoreIsRefused) {
    const std::uint64_t lines = kMostFileBytes / kMostLineBytes;
    {
        MadeLines made(lines, kMostLineBytes - 1, 0);
        std::istream in(&made);
        std::uint64_t count = 0;
        EXPECT_EQ(
            readLineStream(in, "script", [&count](std::string_view, int) { return ++count > 0; }),
            std::nullopt);
        EXPECT_EQ(count, lines);
    }
    MadeLines made(lines, kMostLineBytes - 1, 1);
    std::istream in(&made);
    const std::optional<LineFileProblem> problem =
        readLineStream(in, "script", [](std::string_view, int) { return true; });
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->told("stdin"),
              "panel-host: stdin: is larger than 256 MiB, the most a script may hold");
}

// A file larger than the limit is refused by its size, before a byte of it
// is read; one at the limit is read (here, to a line too long).
TEST(LineLimits, AFileLargerThanTheLimitIsRefusedByItsSize) {
    const test::ScratchFolder folder;
    const Reading past = readPath(folder.sized("past.facility", "a\n", kMostFileBytes + 1));
    ASSERT_TRUE(past.problem.has_value());
    EXPECT_EQ(past.problem->line, 0);
    EXPECT_EQ(past.problem->what, "is larger than 256 MiB, the most a facility file may hold");
    EXPECT_TRUE(past.lines.empty());
    const Reading at = readPath(folder.sized("at.facility", "a\n", kMostFileBytes));
    ASSERT_TRUE(at.problem.has_value());
    EXPECT_EQ(at.problem->line, 2);
    EXPECT_EQ(at.lines, Texts{"a"});
}

struct SmallLimitCase {
    const char* name;
    std::string text;
    int problemLine;  // -1: none
    Texts lines;
};

// By its name: GoogleTest would otherwise print the case's bytes, padding
// and all.
void PrintTo(const SmallLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallLimits : public ::testing::TestWithParam<SmallLimitCase> {};

// The same limits, made small: 4 bytes a line, 10 a file.
TEST_P(SmallLimits, HoldAtTheLimitAndOneBytePast) {
    const Reading reading = readText(GetParam().text, LineLimits{4, 10});
    if (GetParam().problemLine < 0) {
        EXPECT_FALSE(reading.problem.has_value()) << reading.problem->what;
    } else {
        ASSERT_TRUE(reading.problem.has_value());
        EXPECT_EQ(reading.problem->line, GetParam().problemLine) << reading.problem->what;
    }
    // The lines before a line too long are given; a file too large is
    // refused as a whole.
    if (GetParam().problemLine != 0) {
        EXPECT_EQ(reading.lines, GetParam().lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmallLimits,
    ::testing::Values(SmallLimitCase{"line at the limit", "abcd\n", -1, {"abcd"}},
                      SmallLimitCase{"line past the limit", "abcde\n", 1, {}},
                      SmallLimitCase{"last line at the limit", "ab\nabcd", -1, {"ab", "abcd"}},
                      SmallLimitCase{"last line past the limit", "ab\nabcde", 2, {"ab"}},
                      SmallLimitCase{"file at the limit", "abcd\nabcd\n", -1, {"abcd", "abcd"}},
                      SmallLimitCase{"file past the limit", "abcd\nabcd\nx", 0, {}},
                      SmallLimitCase{"blank lines past the limit", std::string(11, '\n'), 0, {}}));

TEST(LineFiles, ThatCannotBeOpenedOrAreFoldersAreNamed) {
    const test::ScratchFolder folder;
    const Reading missing = readPath(folder.path("none.facility"));
    ASSERT_TRUE(missing.problem.has_value());
    EXPECT_EQ(missing.problem->what, "cannot open the facility file");
    const Reading inFolder = readPath(folder.path(""));
    ASSERT_TRUE(inFolder.problem.has_value());
    EXPECT_EQ(inFolder.problem->what, "is a folder, not a facility file");
}

#if !defined(_WIN32)
TEST(LineFiles, AFifoWithoutAWriterIsRefusedAtOnce) {
    const test::ScratchFolder folder;
    const test::FifoWithoutWriter fifo(folder.path("fifo"));
    ASSERT_TRUE(fifo.made());
    Reading reading;
    EXPECT_TRUE(fifo.returnsAtOnce([&] { reading = readPath(fifo.path()); }));
    ASSERT_TRUE(reading.problem.has_value());
    EXPECT_EQ(reading.problem->what, "is a FIFO, not a facility file");
}

TEST(LineFiles, ADeviceIsRefusedBeforeItIsRead) {
    const Reading reading = readPath("/dev/zero");
    ASSERT_TRUE(reading.problem.has_value());
    EXPECT_EQ(reading.problem->what, "is a device, not a facility file");
}
#endif

// A reader that takes no more lines is given no more, and the file counts as
// read.
TEST(LineFiles, GiveNoMoreLinesThanTheReaderTakes) {
    std::istringstream in("a\nb\nc\nd\n");
    Texts taken;
    EXPECT_EQ(readLineStream(in, "script",
                             [&taken](std::string_view line, int) {
                                 taken.emplace_back(line);
                                 return taken.size() < 2;
                             }),
              std::nullopt);
    EXPECT_EQ(taken, (Texts{"a", "b"}));
}

// The count after a file's wrong lines tells how many were told, and past
// those told, that there were more.
TEST(LineFiles, TheCountOfWrongLinesSaysHowManyWereTold) {
    EXPECT_EQ(linesThatCannotBeRead(1), "1 line that cannot be read");
    EXPECT_EQ(linesThatCannotBeRead(kMostWrongLinesTold), "100 lines that cannot be read");
    EXPECT_EQ(linesThatCannotBeRead(kMostWrongLinesTold + 1),
              "more than 100 lines that cannot be read, the first 100 of them told above");
}

}  // namespace
}  // namespace vorn::panelhost
