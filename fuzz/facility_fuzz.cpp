// The facility reader of panel-host on any bytes: a file either reads as a
// facility that keeps the reader's own rules (each router under its device,
// each property named, one list to a panel, colours that are colours, each
// query once), or fails with a FacilityError that names the file and a line
// of it. Nothing else leaves the reader.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "host/facility.h"

namespace {

using vorn::panelhost::Facility;

const char kFileName[] = "fuzz.facility";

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        checkRules(vorn::panelhost::readFacility(in, kFileName));
    } catch (const vorn::panelhost::FacilityError& error) {
        const std::string what = error.what();
        const std::string start = std::string(kFileName) + ":";
        VORN_FUZZ_CHECK(what.compare(0, start.size(), start) == 0);
        const long line = std::strtol(what.c_str() + start.size(), nullptr, 10);
        const long lines = 1 + std::count(text.begin(), text.end(), '\n');
        VORN_FUZZ_CHECK(line >= 1 && line <= lines);
    }
    return 0;
}
