// What the simulated host knows of its facility, read from a facility file:
// device instances, router name tables, routers and panel controls.
//
// A facility file is plain text, one entry a line; '#' begins a comment, and
// a text with spaces stands between double quotes:
//
//   instance NAME DEVICE [SECOND]          an instance and its device number(s)
//   name DEVICE TABLE INDEX TEXT           entry INDEX of name table TABLE of DEVICE
//   router DEVICE [LABEL]                  a router
//   source DEVICE INDEX NAME               the name of a source of router DEVICE
//   crosspoint DEVICE DESTINATION SOURCE   what a destination carries at start
//   control PANEL ID [PROPERTY=VALUE ...]  a control of a panel and its properties
//
// A router's sources and crosspoints follow its router line. A control may be
// given on several lines, each adding properties.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vorn::host {

struct Instance {
    std::string name;
    std::int32_t device = 0;
    std::optional<std::int32_t> second;
};

struct Router {
    std::int32_t device = 0;
    std::string label;
    std::map<std::int32_t, std::string> sourceNames;
    std::map<std::int32_t, std::int32_t> crosspoints;  // destination -> source
};

struct Control {
    std::string panel;
    std::string id;
    std::vector<std::pair<std::string, std::string>> properties;  // in file order
};

using NameKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // device, table, index

struct Facility {
    std::vector<Instance> instances;
    std::map<NameKey, std::string> names;
    std::map<std::int32_t, Router> routers;
    std::vector<Control> controls;  // in file order
};

// A facility file that cannot be read; what() is "FILE:LINE: what is wrong"
// (or "FILE: what is wrong" when the file cannot be opened).
class FacilityError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a facility from `in`; `fileName` names it in errors.
Facility readFacility(std::istream& in, const std::string& fileName);
Facility loadFacility(const std::string& path);

// For the commands: an empty path leaves `facility` empty; a facility that
// cannot be read is reported on standard error as "panel-host: ..." and
// gives false.
bool loadFacilityOption(const std::string& path, Facility& facility);

}  // namespace vorn::host
