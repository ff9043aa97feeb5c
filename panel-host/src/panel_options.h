// The options every command that runs a panel shares, as rows of its table
// (text/option_table.h): the panel library, its layout, the facility and
// the folder, and the time a panel may take (--timeout, --slow).
#pragma once

#include <string>

#include "host/slow_calls.h"
#include "kit/panel_layout.h"
#include "panel_folder.h"
#include "text/option_table.h"

namespace vorn::panelhost {

// The most seconds a panel may be given for one call, in every command.
inline constexpr int kMostTimeoutSeconds = 86400;

// Whether a command needs the panel library: validate --list needs none.
enum class LibraryNeeded { always, notForList };

// The library, --layout, --facility and --folder of `Options`, which names
// them library, layout, facilityPath and folder.
template <class Options>
OptionTable<Options> panelOptions(LibraryNeeded needed) {
    OptionRow<Options> library =
        textOption("library", &Options::library, "The panel library (.so or .dll)", "FILE");
    library.required = needed == LibraryNeeded::always;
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
    return {std::move(library), std::move(layout), std::move(facility),
            textOption("--folder", &Options::folder,
                       std::string("The panel folder text given to the factory (default: ") +
                           kDefaultFolder + ")")};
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
