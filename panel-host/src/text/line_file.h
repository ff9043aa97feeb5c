// Reading a file of lines that a person writes, a facility or a script,
// within limits, so that no file can take all memory or hold the reader:
// only a regular file (kit/regular_file.h) or a stream the program was given
// (standard input) is read, of at most kMostFileBytes, each line of at most
// kMostLineBytes. A larger file is refused by its size before its first byte
// is read, and a longer line by its number as soon as it is longer, without
// reading the rest of it.
//
// Lines end at "\n" (a "\r" before it stays the line's, for the line's reader
// to take away); the last line needs no line end; a UTF-8 byte-order mark at
// the very start of the file is no part of the first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::panelhost {

// The most bytes of one line, its line end not counted: a control with tens
// of thousands of properties, and a 1 MB line with room to spare.
inline constexpr std::size_t kMostLineBytes = std::size_t{4} << 20;
// The most bytes of a file: eight times a facility of 1,000,000 controls,
// and a replay of about ten million random events.
inline constexpr std::uint64_t kMostFileBytes = std::uint64_t{256} << 20;
// The most wrong lines of one file told one by one: a file is read no
// further than its next wrong line, which tells that there are more, so that
// a file of nothing but wrong lines costs no more than a file of a few.
inline constexpr std::size_t kMostWrongLinesTold = 100;

struct LineLimits {
    std::size_t mostLineBytes = kMostLineBytes;
    std::uint64_t mostFileBytes = kMostFileBytes;
};

// Why a file was not read to its end: the line it stopped at (0: the file as
// a whole) and what is wrong.
struct LineFileProblem {
    int line = 0;
    std::string what;

    // The message that tells it: "NAME:LINE: error: what", or
    // "panel-host: NAME: what" for the file as a whole.
    std::string told(const std::string& name) const;
};

// "3 lines that cannot be read", and past kMostWrongLinesTold "more than 100
// lines that cannot be read, the first 100 of them told above": the count of
// a file's wrong lines, as the line after them tells it.
std::string linesThatCannotBeRead(std::size_t wrongLines);

// Takes each line with its number, from 1; false when no more lines are to
// be read.
using LineSink = std::function<bool(std::string_view line, int number)>;

// Gives `sink` each line of the file at `path`, a `noun` ("facility file",
// "script") in the messages, in order; nullopt when it was read to its end
// or as far as the sink took lines, else why not: it is not a regular file
// ("is a FIFO, not a script"), cannot be opened, is larger than the limit,
// has a line longer than the limit (the lines before it were given), or
// could not be read.
std::optional<LineFileProblem> readLineFile(const std::string& path, const std::string& noun,
                                            const LineSink& sink,
                                            const LineLimits& limits = LineLimits{});
// The same from `in`, of whatever kind: standard input, or a text in memory.
std::optional<LineFileProblem> readLineStream(std::istream& in, const std::string& noun,
                                              const LineSink& sink,
                                              const LineLimits& limits = LineLimits{});

}  // namespace vorn::panelhost
