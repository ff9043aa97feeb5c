/*
 * Builds panel-host's subcommands on the CLI11 app and binds each option straight to a field of
 * the caller's CommandOptions, so that parsing itself fills them in. The options that run,
 * validate and serve share go through the same helpers, which keeps their names and checks alike.
 * The CLI::App pointers handed back in Commands belong to `app`, and both `app` and the options
 * must stay in place until parsing is over. noteGivenOptions comes after the parse, because it
 * reads how often an option was met.
 */
#include "command_line/commands.h"

#include <cstdint>

#include "command_line/help_topics.h"
#include "command_line/whole_number_option.h"
#include "exit_codes.h"
#include "kit/panel_layout.h"
#include "script/script.h"

namespace vorn::panelhost {

namespace {

// The most seconds a panel may be given for one call, in every command.
constexpr int kMostTimeoutSeconds = 86400;
// The upper bound of --events alone; --seed takes the whole 64-bit range.
constexpr std::uint64_t kMostRandomEvents = 1000000000;

// --facility names a file: an empty name is a mistake, not "no facility".
const CLI::Validator kFacilityFileName(
    [](const std::string& path) {
        // A CLI11 validator reports a mistake by returning its text, so the empty string means the
        // name is accepted. Whether the file exists is not looked at here.
        return path.empty() ? std::string("needs the name of a facility file") : std::string();
    },
    "");

// The layout of the library's objects, when it is not to be read from the
// library's file (kit/panel_layout.h).
void addLayoutOption(CLI::App& command, std::string& layout) {
    // The accepted words come from layoutWord, while the help text spells them out by hand: a
    // layout added or renamed needs both changed.
    command
        .add_option("--layout", layout,
                    "The layout of the library's objects: gcc or msvc (Visual C++); a library "
                    "that shows the other is refused (default: the one its file shows)")
        ->check(CLI::IsMember({vorn::kit::layoutWord(vorn::kit::PanelLayout::gcc),
                               vorn::kit::layoutWord(vorn::kit::PanelLayout::visualCpp)}));
}

// Whether a command needs the panel library: validate --list needs none.
enum class LibraryNeeded { always, notForList };

// The panel library, its layout, the facility and the folder of a command
// that runs a panel; gives the facility's option. That the library's file
// is there is checked after parsing (command_line.cpp).
CLI::Option* addPanelOptions(CLI::App& command, LibraryNeeded needed, std::string& library,
                             std::string& layout, std::string& facility, std::string& folder) {
    // A name without dashes makes this a positional argument. mistakeOf in command_line.cpp relies
    // on that to answer a missing one with missingLibrary rather than missingOption.
    CLI::Option* libraryOption =
        command.add_option("library", library, "The panel library (.so or .dll)")
            ->type_name("FILE");
    // With notForList CLI11 lets the library be left out, and runParsed asks for it itself once it
    // knows that --list was not given.
    if (needed == LibraryNeeded::always) {
        libraryOption->required();
    }
    addLayoutOption(command, layout);
    CLI::Option* facilityOption =
        command
            .add_option("--facility", facility,
                        "What the host knows: instances, name tables, routers, controls")
            ->check(kFacilityFileName)
            ->type_name("FILE");
    // kDefaultFolder is only help text here. Without --folder, `folder` keeps the value it had
    // before the parse.
    command.add_option("--folder", folder,
                       std::string("The panel folder text given to the factory (default: ") +
                           kDefaultFolder + ")");
    // Handed back so that a caller can demand more of it: serve makes the facility required, run
    // and validate leave it optional.
    return facilityOption;
}

// The lower bound is 0 because 0 stands for no limit. The description comes from the caller, since
// each command has its own default and its own wording of what is timed.
void addTimeoutOption(CLI::App& command, int& seconds, const std::string& description) {
    addWholeNumberOption(command, "--timeout", seconds, 0, kMostTimeoutSeconds, description);
}

// ---- run's options ----
CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
    CLI::App* command = app.add_subcommand(
        "run", "Load a panel, play a script or open a prompt, and print every command");
    addPanelOptions(*command, LibraryNeeded::always, options.library, options.layout,
                    options.facilityPath, options.folder);
    command
        ->add_option("--script", options.scriptPath,
                     "Play this script (- for standard input) instead of the prompt")
        ->type_name("FILE");
    command
        ->add_option("--record", options.recordPath,
                     "Write the session as a script that plays it back")
        ->type_name("FILE");
    command->add_flag("--keep-going", options.keepGoing, "Go on past a failed expectation");
    // The 120 in this text sets nothing: without --timeout the value RunOptions starts with stays,
    // so the two must be kept in step.
    addTimeoutOption(*command, options.timeoutSeconds,
                     "Seconds the panel may go without returning from a call before it counts "
                     "as hung (default: 120; 0: no limit)");
    command->add_flag("--in-process", options.inProcess,
                      "Run the panel in this process, not in a child process (for a debugger)");
    CLI::Option* quiet = command->add_flag(
        "--quiet", options.quiet, "Print only violations, notes, failures, answers and state");
    CLI::Option* json =
        command->add_flag("--json", options.json, "Print the trace as one JSON object a line");
    // CLI11 records an exclusion on both options, so this one call turns down --quiet with --json
    // in either order, as a parse error.
    quiet->excludes(json);
    // The empty group keeps the option out of the printed help, and optionNames in
    // command_line.cpp tests for the same empty group to keep it out of suggestions.
    command->add_option("--child", options.childReport, "")->group("");
    command->footer("\nScript and prompt commands:\n" + ScriptRunner::helpText() + "\n" +
                    kExitCodesHelp);
    return command;
}
// ---- end of run's options ----

// The validate command; its library may be left out for --list.
CLI::App* addValidateCommand(CLI::App& app, ValidateOptions& options) {
    CLI::App* command = app.add_subcommand(
        "validate", "Run the named checks of the plug-in contract on a panel library");
    addPanelOptions(*command, LibraryNeeded::notForList, options.library, options.layout,
                    options.facilityPath, options.folder);
    // The braces give the lower bound the type of the upper one, where a plain 0 would be an int.
    // As every 64-bit value is a valid seed, none is left to mean "not given"; noteGivenOptions
    // records that apart.
    addWholeNumberOption(*command, "--seed", options.seed, std::uint64_t{0}, UINT64_MAX,
                         "Seed of the random events (default: a fresh one, printed)");
    addWholeNumberOption(*command, "--events", options.events, std::uint64_t{0}, kMostRandomEvents,
                         "Number of random events (default: 10000)");
    // No validator is attached to --check or --skip, so a name that no check has still passes the
    // parse.
    command
        ->add_option("--check", options.checks, "Run only this check (may be given more than once)")
        ->type_name("NAME");
    command
        ->add_option("--skip", options.skipped,
                     "Do not run this check (may be given more than once)")
        ->type_name("NAME");
    // The default depends on --memcheck, so the number alone cannot tell a typed 10 from an
    // untouched one. That is why noteGivenOptions also looks at --timeout.
    addTimeoutOption(*command, options.timeoutSeconds,
                     "Seconds the panel may go without returning from a call before it counts "
                     "as hung (default: 10, 200 under --memcheck; 0: no limit)");
    command
        ->add_option("--replays", options.replayFolder,
                     "Write the replay scripts of failed checks into this folder, one "
                     "CHECK.script each (default: validate-replays)")
        ->type_name("FOLDER");
    command->add_flag("--list", options.list, "List the checks, each with what it does");
    command->add_flag("--json", options.json,
                      "One JSON object per check: name, result, reason, event, seed, duration");
    command->add_flag("--memcheck", options.memcheck,
                      "Run each check under valgrind's memcheck and fail it on any error");
    command->add_flag("--no-guard", options.noGuard,
                      "Check host memory when it comes back instead of guarding its pages");
    command->add_flag("--in-process", options.inProcess,
                      "Run the checks in this process (for a debugger)");
    command->add_flag("--verbose", options.verbose, "Print the full trace of each check");
    // Hidden by their empty group like run's --child, as are the two options after it, which
    // validate alone has.
    command->add_option("--child", options.childReport, "")->group("");
    command->add_option("--record-through", options.recordThrough, "")->group("");
    command->add_flag("--replay-hung", options.replayHung, "")->group("");
    command->footer("\nChecks:\n" + checkListText() + "\n" + kExitCodesHelp);
    return command;
}

#if defined(VORN_SERVE)
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options) {
    CLI::App* command = app.add_subcommand(
        "serve", "Run a panel as run does, and serve a page on which it can be seen and worked");
    // The required() at the end of this chain applies to --facility, the option addPanelOptions
    // returns. The library is already required through LibraryNeeded::always.
    addPanelOptions(*command, LibraryNeeded::always, options.library, options.layout,
                    options.facilityPath, options.folder)
        ->required();
    command
        ->add_option("--listen", options.listen,
                     "ADDRESS:PORT to serve the page on (default: 127.0.0.1:8080; port 0 "
                     "picks a free one)")
        ->type_name("ADDRESS:PORT");
    addTimeoutOption(*command, options.timeoutSeconds,
                     "Seconds one event may keep the panel busy before it counts as hung "
                     "(default: 120; 0: no limit)");
    command->add_flag("--no-key", options.withoutKey,
                      "Open the page without the key in its address, so that every user of this "
                      "machine may work the panel (for a machine you alone use)");
    command->add_option("--child", options.childReport, "")->group("");
    // The conversion makes sure that + has a std::string on one side; two C strings cannot be
    // joined with it.
    command->footer(
        "\nThe page shows the panel, the trace as it happens, the routers and the clock, and "
        "sends\nthe events an operator makes. It opens at the address serve prints, with its "
        "key.\nCtrl-C destroys the panel and stops.\n\n" +
        std::string(kExitCodesHelp));
    return command;
}
#endif

// `panel-host help [TOPIC]`: the help of panel-host, of a command, or of
// the facility file.
CLI::App* addHelpCommand(CLI::App& app, std::string& topic) {
    // The topic is optional and unchecked here: printHelp takes an empty one as panel-host itself
    // and answers an unknown one.
    CLI::App* command = app.add_subcommand(
        "help", "Print the help of panel-host, of a command, or of the facility file");
    command->add_option("topic", topic, "A command, or facility")->type_name("TOPIC");
    return command;
}

}  // namespace

Commands addCommands(CLI::App& app, CommandOptions& options) {
    Commands commands;
    commands.run = addRunCommand(app, options.run);
    commands.validate = addValidateCommand(app, options.validate);
#if defined(VORN_SERVE)
    commands.serve = addServeCommand(app, options.serve);
#endif
    commands.help = addHelpCommand(app, options.helpTopic);
    // Set only now, because helpTopicsText reads the names from `app`: a command added after this
    // line would be missing from the topics.
    commands.help->footer(helpTopicsText(app));
    // The {} is an empty filter, which gives every command added. Without an argument CLI11 gives
    // the commands parsed, and there are none yet.
    for (CLI::App* command : app.get_subcommands({})) {
        command->group("Commands");
    }
    return commands;
}

// Call it after a successful parse, as the counts are zero before. `validate --seed 0` sets
// seedGiven although the value is 0; when another command was named, both flags become false.
void noteGivenOptions(const Commands& commands, CommandOptions& options) {
    options.validate.seedGiven = commands.validate->count("--seed") > 0;
    options.validate.timeoutGiven = commands.validate->count("--timeout") > 0;
}

}  // namespace vorn::panelhost
