// The options every command that runs a panel shares, as rows of its table
// (text/option_table.h): the panel library, its layout, the facility, the
// folder and colour, and the time a panel may take (--timeout, --slow).
#pragma once

#include <string>

#include "host/slow_calls.h"
#include "kit/panel_layout.h"
#include "panel_folder.h"
#include "text/option_table.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

// The most seconds a panel may be given for one call, in every command.
inline constexpr int kMostTimeoutSeconds = 86400;

// Whether a command needs the panel library: validate --list needs none.
enum class LibraryNeeded { always, notForList };

// --color: when what is printed carries colour (text/terminal_colour.h).
template <class Options>
OptionRow<Options> colourOption() {
    OptionRow<Options> colour =
        textOption("--color", &Options::colour,
                   "Colour: auto (on a terminal, without NO_COLOR or TERM=dumb), always or never "
                   "(default: auto)",
                   "WHEN");
    colour.words = colourWords();
    return colour;
}

// --layout, --facility, --folder and --color of `Options`, which names them
// layout, facilityPath, folder and colour: what a session of any panel
// library is given.
template <class Options>
OptionTable<Options> sessionPlaceOptions() {
    OptionRow<Options> layout = textOption(
        "--layout", &Options::layout,
        "The layout of the library's objects: gcc or msvc (Visual C++); a library that shows "
        "the other is refused (default: the one its file shows)");
    layout.words = {kit::layoutWord(kit::PanelLayout::gcc),
                    kit::layoutWord(kit::PanelLayout::visualCpp)};
    OptionRow<Options> facility =
        textOption("--facility", &Options::facilityPath,
                   "What the host knows: instances, name tables, routers, controls", "FILE");
    facility.whenEmpty = "needs the name of a facility file";
    return {std::move(layout), std::move(facility),
            textOption("--folder", &Options::folder,
                       std::string("The panel folder text given to the factory (default: ") +
                           kDefaultFolder + ")"),
            colourOption<Options>()};
}

// The library and the session's place (above) of `Options`, which names
// the library library.
template <class Options>
OptionTable<Options> panelOptions(LibraryNeeded needed) {
    OptionRow<Options> library =
        textOption("library", &Options::library, "The panel library (.so or .dll)", "FILE");
    library.required = needed == LibraryNeeded::always;
    OptionTable<Options> rows = {std::move(library)};
    for (OptionRow<Options>& row : sessionPlaceOptions<Options>()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// --timeout: the seconds a panel may take, as `help` says.
template <class Options>
OptionRow<Options> timeoutOption(std::string help) {
    return numberOption("--timeout", &Options::timeoutSeconds, kMostTimeoutSeconds,
                        std::move(help));
}

// --slow: the milliseconds one call may keep the host busy before it counts
// as slow, which is then `what` ("a failure of the check"); `otherwise`
// tells a default of its own beside the common one (", 2000 under ...").
template <class Options>
OptionRow<Options> slowOption(const std::string& what, const std::string& otherwise = "") {
    OptionRow<Options> row = numberOption(
        "--slow", &Options::slowMs, kMostSlowCallMs,
        "Milliseconds one call into the panel may keep the host busy before it is " + what +
            " (default: " + std::to_string(kSlowCallMs) + otherwise + "; 0: no limit)");
    row.typeName = "MS";
    return row;
}

}  // namespace vorn::panelhost
