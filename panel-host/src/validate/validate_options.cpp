/*
 * Assembles validate's option rows on the first call and hands out the same table from then on.
 * The rows that panelOptions supplies come first and validate's own follow. The rows written out
 * here name their field by pointer to member, so the table holds no user's values and one table
 * serves any ValidateOptions object. The defaults quoted in the help texts are built from the
 * constants that also initialise the fields, so changing a constant changes both.
 */
#include "validate/validate_options.h"

#include "panel_options.h"

namespace vorn::panelhost {

namespace {

// The limit given to --events, 50,000 times the default of 20,000; --seed beside it takes the full
// 64-bit range.
constexpr std::uint64_t kMostRandomEvents = 1000000000;

}  // namespace

const OptionTable<ValidateOptions>& validateOptionTable() {
    // The static is initialised once, even when threads race to the first call, and the lambda
    // lets a const table be filled in steps.
    static const OptionTable<ValidateOptions> table = [] {
        using Options = ValidateOptions;
        OptionTable<Options> rows = panelOptions<Options>(LibraryNeeded::notForList);
        // A check's child gets its one check through --check, so that row must not be marked
        // forParentOnly as --skip and --list are. The memcheck figures are worked out for the help
        // text alone: a timeout of 10 with a slowdown of 20 reads as 200, while the field itself
        // still starts at 10.
        rows.insert(
            rows.end(),
            {numberOption("--seed", &Options::seed, UINT64_MAX,
                          "Seed of the random events (default: a fresh one, printed)"),
             numberOption(
                 "--events", &Options::events, kMostRandomEvents,
                 "Number of random events (default: " + std::to_string(kValidateEvents) + ")"),
             listOption("--check", &Options::checks,
                        "Run only this check (may be given more than once)", "NAME"),
             listOption("--skip", &Options::skipped,
                        "Do not run this check (may be given more than once)", "NAME")
                 .forParentOnly(),
             timeoutOption<Options>(
                 "Seconds the panel may go without returning from a call before it counts as "
                 "hung (default: " +
                 std::to_string(kValidateTimeoutSeconds) + ", " +
                 std::to_string(kValidateTimeoutSeconds * kMemcheckSlowdown) +
                 " under --memcheck; 0: no limit)"),
             slowOption<Options>(
                 "a failure of the check",
                 ", " + std::to_string(kSlowCallMs * kMemcheckSlowdown) + " under --memcheck"),
             textOption("--replays", &Options::replayFolder,
                        "Write the replay scripts of failed checks into this folder, one "
                        "CHECK.script each (default: " +
                            std::string(kDefaultReplayFolder) + ")",
                        "FOLDER"),
             flagOption("--list", &Options::list, "List the checks, each with what it does")
                 .forParentOnly(),
             flagOption("--json", &Options::json,
                        "One JSON object per check: name, result, reason, event, seed, duration")
                 .forParentOnly(),
             flagOption("--memcheck", &Options::memcheck,
                        "Run each check under valgrind's memcheck and fail it on any error")
                 .forParentOnly(),
             flagOption("--no-guard", &Options::noGuard,
                        "Check host memory when it comes back instead of guarding its pages"),
             flagOption("--in-process", &Options::inProcess,
                        "Run the checks in this process (for a debugger)")
                 .forParentOnly(),
             flagOption("--verbose", &Options::verbose, "Print the full trace of each check"),
             flagOption("--coverage", &Options::coverage,
                        "Tell what each check exercised: its totals under each check, and with "
                        "--json a coverage object in each check's object")});
        return rows;
    }();
    return table;
}

}  // namespace vorn::panelhost
