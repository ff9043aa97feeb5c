/*
 * Builds diff's option table once, on first use, and turns the filled-in options into those of run
 * for one build. playBuild takes that second step for each library and has childArguments make the
 * child's arguments from the result, so an option shared with run reaches the child only when it
 * is copied here.
 */
#include "diff/diff_options.h"

#include "panel_options.h"

namespace vorn::panelhost {

const OptionTable<DiffOptions>& diffOptionTable() {
    static const OptionTable<DiffOptions> table = [] {
        // OLD must stay ahead of NEW: addOptions adds rows in table order, and CLI11 fills
        // positional arguments in the order they were added.
        OptionTable<DiffOptions> rows = {
            textOption("old", &DiffOptions::oldLibrary,
                       "The panel library (.so or .dll) of the build held against", "OLD")
                .needed(),
            textOption("new", &DiffOptions::newLibrary,
                       "The panel library of the build it is held against", "NEW")
                .needed()};
        for (OptionRow<DiffOptions>& row : sessionPlaceOptions<DiffOptions>()) {
            rows.push_back(std::move(row));
        }
        rows.insert(
            rows.end(),
            {textOption("--script", &DiffOptions::scriptPath,
                        "The script both builds play, a file (run --record makes one)", "FILE")
                 .needed(),
             flagOption("--keep-going", &DiffOptions::keepGoing,
                        "Play on past a failed expectation, in both builds"),
             timeoutOption<DiffOptions>(
                 "Seconds a panel may go without returning from a call before it counts as "
                 "hung (default: " +
                 std::to_string(kRunTimeoutSeconds) + "; 0: no limit)"),
             flagOption("--json", &DiffOptions::json,
                        "Print the outcome as one JSON object, with the first difference")});
        return rows;
    }();
    return table;
}

// Called with oldLibrary and then newLibrary, it gives two runs that differ in the library alone;
// json stays behind because diff prints the outcome itself.
RunOptions runOptionsFor(const DiffOptions& options, const std::string& library) {
    RunOptions run;
    run.library = library;
    run.layout = options.layout;
    run.facilityPath = options.facilityPath;
    run.folder = options.folder;
    run.colour = options.colour;
    run.scriptPath = options.scriptPath;
    run.keepGoing = options.keepGoing;
    run.timeoutSeconds = options.timeoutSeconds;
    // The trace comes on the child's channel; what it prints is not shown.
    run.quiet = true;
    return run;
}

}  // namespace vorn::panelhost
