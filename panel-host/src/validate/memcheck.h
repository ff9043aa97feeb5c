// valgrind's memcheck beneath each check's child (--memcheck): whether it is
// there, the launcher that runs a child under it with the suppressions of
// what the system's own code does, and memcheck's account of the first
// error it found, read from its machine format (XML).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/temporary_file.h"

namespace vorn::panelhost {

// The first error memcheck reported: its kind ("UninitCondition"), what it
// is, and the top frames of its stack, the first "at ...", the rest "by ...".
struct MemcheckError {
    std::string kind;
    std::string what;
    std::vector<std::string> frames;
};

// The frames of an error shown in a report.
inline constexpr std::size_t kMemcheckFramesShown = 8;

// Whether valgrind can be run here; where not, says why on standard error.
bool memcheckAvailable();

// The files of one check's child under memcheck: its suppressions are
// `suppressions`, and its account goes to a file of its own.
class MemcheckRun {
  public:
    explicit MemcheckRun(const std::string& suppressions) : suppressions_(suppressions) {}

    // valgrind and its options, before this program's file.
    std::vector<std::string> launcher() const;
    // What memcheck wrote of the first error, once the child has ended.
    std::optional<MemcheckError> firstError() const;

  private:
    const std::string& suppressions_;
    TemporaryFile account_;
};

// The first error in memcheck's XML.
std::optional<MemcheckError> firstMemcheckError(std::string_view xml);

}  // namespace vorn::panelhost
