// What the simulated host knows of its facility, read from a facility file:
// device instances, router name tables, routers, panel controls, and the
// parent queries its parent panels ask the panel.
//
// A facility file is plain text, one entry a line, read within the limits of
// text/line_file.h; '#' begins a comment, and a text with spaces stands
// between double quotes, with the escapes of splitLine (text/line_words.h):
//
//   instance NAME DEVICE [SECOND]          an instance and its device number(s)
//   name DEVICE TABLE INDEX TEXT           entry INDEX of name table TABLE of DEVICE
//   router DEVICE [LABEL]                  a router
//   source DEVICE INDEX NAME               the name of a source of router DEVICE
//   crosspoint DEVICE DESTINATION SOURCE   what a destination carries at start
//   control PANEL ID [PROPERTY=VALUE ...]  a control of a panel and its properties
//   list PANEL ID [DEVICE TABLE]           control ID of PANEL is a list, whose
//                                          entries are named in name table TABLE
//                                          of DEVICE
//   statesheet NAME COLOUR                 the host shows statesheet NAME in
//                                          COLOUR: a colour name of letters
//                                          (red) or "#RRGGBB" (quoted, as '#'
//                                          begins a comment)
//   query TEXT                             a parent panel asks the panel TEXT
//                                          (validate asks it besides the
//                                          queries every panel is asked)
//
// A router's sources and crosspoints follow its router line. A control may be
// given on several lines, each adding properties. A pick of entry N in a list
// is the button command "index=N"; where no list is declared on a panel, its
// first control with a "select" property is taken for the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "text/line_file.h"

namespace vorn::panelhost {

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

// Which control: its panel and its id.
struct ControlName {
    std::string panel;
    std::string id;
    bool operator<(const ControlName& other) const {
        return panel != other.panel ? panel < other.panel : id < other.id;
    }
};

using NameKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // device, table, index

// A name table of a device.
struct NameTable {
    std::int32_t device = 0;
    std::int32_t table = 0;
};

// A list control, and where its entries are named.
struct ListControl {
    std::string panel;
    std::string id;
    std::optional<NameTable> names;
};

// The button command of a pick of `entry` in a list, by the host's own
// convention: "index=" and the entry's number.
std::string pickCommand(const std::string& entry);
// The entry a button command picks by the same convention; nullopt for a
// command that is no pick.
std::optional<std::int32_t> pickedEntry(std::string_view command);

struct Facility {
    std::vector<Instance> instances;
    std::map<NameKey, std::string> names;
    std::map<std::int32_t, Router> routers;
    std::vector<Control> controls;                         // in file order
    std::vector<ListControl> lists;                        // in file order
    std::map<std::string, std::string> statesheetColours;  // statesheet name -> colour
    std::vector<std::string> queries;                      // in file order

    // The list of `panel`: the one declared there, else its first control
    // with a "select" property; nullopt when it has neither.
    std::optional<ListControl> listOn(const std::string& panel) const;
    // The entries of `list` and their names, by entry number; none when the
    // facility names none.
    std::map<std::int32_t, std::string> entriesOf(const ListControl& list) const;
};

// A facility file that cannot be read. Each problem is "FILE:LINE: what is
// wrong" for a wrong line (the first kMostWrongLinesTold of them: the file is
// read no further than the next, text/line_file.h), or "FILE: what is wrong"
// for the file as a whole (it cannot be opened, is no regular file, is too
// large); what() gives them one a line.
class FacilityError : public std::runtime_error {
  public:
    FacilityError(std::vector<std::string> problems, std::size_t wrongLines);

    const std::vector<std::string>& problems() const noexcept { return problems_; }
    // The wrong lines read, the one past those told too; 0 when only the
    // file as a whole is wrong.
    std::size_t wrongLines() const noexcept { return wrongLines_; }

  private:
    std::vector<std::string> problems_;
    std::size_t wrongLines_;
};

// Reads a facility from `in`, within `limits`; `fileName` names it in
// errors. Throws FacilityError with every wrong line.
Facility readFacility(std::istream& in, const std::string& fileName,
                      const LineLimits& limits = LineLimits{});
// The same from the file at `path`, which must be a regular file.
Facility loadFacility(const std::string& path);

// For the commands: an empty path leaves `facility` empty; a facility that
// cannot be read is reported on standard error, each problem as
// "panel-host: ..." and then the count of wrong lines, and gives false.
bool loadFacilityOption(const std::string& path, Facility& facility);
// The same check for a process that needs only to know that the facility
// can be read (serve's parent, whose child reads it again): none of it is
// kept, and what reading it took is given back to the system.
bool checkFacilityOption(const std::string& path);

}  // namespace vorn::panelhost
