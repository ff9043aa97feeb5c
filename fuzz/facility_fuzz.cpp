// The facility reader of panel-host on any bytes, with the limits of every
// file of lines made small enough for a fuzz input to reach them: a file
// either reads as a facility that keeps the reader's own rules (each router
// under its device, each property named, one list to a panel, colours that
// are colours, each query once), or fails with a FacilityError whose every
// problem names the file and a line of it, or the file as a whole when it is
// too large. A line past the limit is the last line told; within the limits
// the small ones read as the real ones do. Nothing else leaves the reader.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/facility.h"

namespace {

using vorn::panelhost::Facility;
using vorn::panelhost::FacilityError;
using vorn::panelhost::LineLimits;

const char kFileName[] = "fuzz.facility";

// The real limits, made small: 256 bytes a line, 16 KiB a file.
constexpr LineLimits kSmallLimits{vorn::panelhost::kMostLineBytes >> 14,
                                  vorn::panelhost::kMostFileBytes >> 14};

bool isColour(const std::string& text) {
    if (text.size() == 7 && text[0] == '#') {
        return std::all_of(text.begin() + 1, text.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c));
    });
}

void checkRules(const Facility& facility) {
    for (const auto& [device, router] : facility.routers) {
        VORN_FUZZ_CHECK(router.device == device);
    }
    for (const auto& control : facility.controls) {
        for (const auto& property : control.properties) {
            VORN_FUZZ_CHECK(!property.first.empty());
        }
    }
    std::set<std::string> listed;
    for (const auto& list : facility.lists) {
        VORN_FUZZ_CHECK(listed.insert(list.panel).second);
    }
    for (const auto& statesheet : facility.statesheetColours) {
        VORN_FUZZ_CHECK(isColour(statesheet.second));
    }
    const std::set<std::string> queries(facility.queries.begin(), facility.queries.end());
    VORN_FUZZ_CHECK(queries.size() == facility.queries.size());
}

// The number of the first line longer than `most` bytes, or 0.
long firstLongLine(std::string_view text, std::size_t most) {
    long number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > most) {
            return number;
        }
        start = end + 1;
    }
    return 0;
}

// Each problem names the file, and a line of it (FILE:LINE: error: ...) or
// the file as a whole (panel-host: FILE: ...).
void checkProblems(const FacilityError& error, const std::string& text) {
    const std::string start = std::string(kFileName) + ":";
    const std::string wholeFile = "panel-host: " + start + " ";
    const long lines = 1 + std::count(text.begin(), text.end(), '\n');
    const long longLine = firstLongLine(text, kSmallLimits.mostLineBytes);
    const bool tooLarge = text.size() > kSmallLimits.mostFileBytes;
    std::size_t linesTold = 0;
    for (const std::string& problem : error.problems()) {
        if (problem.compare(0, wholeFile.size(), wholeFile) == 0) {
            VORN_FUZZ_CHECK(tooLarge);
            continue;
        }
        VORN_FUZZ_CHECK(problem.compare(0, start.size(), start) == 0);
        const long line = std::strtol(problem.c_str() + start.size(), nullptr, 10);
        VORN_FUZZ_CHECK(line >= 1 && line <= lines);
        VORN_FUZZ_CHECK(longLine == 0 || line <= longLine);
        ++linesTold;
    }
    VORN_FUZZ_CHECK(!error.problems().empty());
    VORN_FUZZ_CHECK(linesTold <= vorn::panelhost::kMostWrongLinesTold);
    VORN_FUZZ_CHECK(linesTold <= error.wrongLines());
}

// What a reading gave, to compare two readings by.
std::string outcomeOf(const std::string& text, const LineLimits& limits) {
    std::istringstream in(text);
    try {
        const Facility facility = vorn::panelhost::readFacility(in, kFileName, limits);
        checkRules(facility);
        return "read: " + std::to_string(facility.controls.size()) + " controls, " +
               std::to_string(facility.names.size()) + " names";
    } catch (const FacilityError& error) {
        checkProblems(error, text);
        return error.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string small = outcomeOf(text, kSmallLimits);
    if (size <= kSmallLimits.mostFileBytes &&
        firstLongLine(text, kSmallLimits.mostLineBytes) == 0) {
        VORN_FUZZ_CHECK(small == outcomeOf(text, LineLimits{}));
    }
    return 0;
}
