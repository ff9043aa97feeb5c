/*
 * Builds the table that ties command-line options to the fields of `RunOptions`. It starts from
 * the rows of `panelOptions`, to which it adds those for scripts, recording, limits, coverage and
 * output form. The rows hold pointers to members, so one table serves whichever `RunOptions`
 * object is filled or read.
 */
#include "run/run_options.h"

#include "panel_options.h"

namespace vorn::panelhost {

const OptionTable<RunOptions>& runOptionTable() {
    // The lambda runs once, on the first call; later calls return the same object, so the
    // reference stays good for the rest of the program.
    static const OptionTable<RunOptions> table = [] {
        OptionTable<RunOptions> rows = panelOptions<RunOptions>(LibraryNeeded::always);
        // Made apart from the list below because its `excludes` has to be set before the row is
        // put in.
        OptionRow<RunOptions> quiet =
            flagOption("--quiet", &RunOptions::quiet,
                       "Print only violations, notes, failures, state and the summary");
        quiet.excludes = "--json";
        rows.insert(
            rows.end(),
            {textOption("--script", &RunOptions::scriptPath,
                        "Play this script (- for standard input) instead of the prompt", "FILE"),
             textOption("--record", &RunOptions::recordPath,
                        "Write the session as a script that plays it back", "FILE"),
             flagOption("--keep-going", &RunOptions::keepGoing, "Go on past a failed expectation"),
             timeoutOption<RunOptions>(
                 "Seconds the panel may go without returning from a call before it counts as "
                 "hung (default: " +
                 std::to_string(kRunTimeoutSeconds) + "; 0: no limit)"),
             slowOption<RunOptions>("noted in the trace"),
             flagOption("--in-process", &RunOptions::inProcess,
                        "Run the panel in this process, not in a child process (for a debugger)")
                 .forParentOnly(),
             flagOption("--coverage", &RunOptions::coverage,
                        "After the summary, tell what the session exercised: controls pressed, "
                        "lists picked, commands sent, reasons, queries and timers delivered; what "
                        "it never did first"),
             std::move(quiet),
             flagOption("--json", &RunOptions::json, "Print the trace as one JSON object a line")});
        return rows;
    }();
    return table;
}

}  // namespace vorn::panelhost
