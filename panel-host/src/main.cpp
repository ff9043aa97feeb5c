// panel-host: loads a panel library as the host does, runs it on a simulated
// facility and checks the plug-in contract as it goes.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "exit_codes.h"
#include "kit/panel_layout.h"
#include "run/run.h"
#include "script/script.h"
#include "validate/validate.h"
#include "vorn/boundary_version.h"

#ifndef VORN_PANEL_HOST_VERSION
#define VORN_PANEL_HOST_VERSION "unknown"
#endif
#if defined(VORN_SERVE)
#include "serve/serve.h"
#endif

namespace {

using namespace vorn::panelhost;

// --facility names a file: an empty name is a mistake, not "no facility".
const CLI::Validator kFacilityFileName(
    [](const std::string& path) {
        return path.empty() ? std::string("needs the name of a facility file") : std::string();
    },
    "FILE");

// The layout of the library's objects, when it is not to be read from the
// library's file (kit/panel_layout.h).
void addLayoutOption(CLI::App& command, std::string& layout) {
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
// that runs a panel; gives the facility's option.
CLI::Option* addPanelOptions(CLI::App& command, LibraryNeeded needed, std::string& library,
                             std::string& layout, std::string& facility, std::string& folder) {
    CLI::Option* libraryOption =
        command.add_option("library", library, "The panel library (.so or .dll)");
    if (needed == LibraryNeeded::always) {
        libraryOption->required();
    }
    addLayoutOption(command, layout);
    CLI::Option* facilityOption =
        command
            .add_option("--facility", facility,
                        "What the host knows: instances, name tables, routers, controls")
            ->check(kFacilityFileName);
    command.add_option("--folder", folder,
                       std::string("The panel folder text given to the factory (default: ") +
                           kDefaultFolder + ")");
    return facilityOption;
}

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
    CLI::App* command = app.add_subcommand(
        "run", "Load a panel, play a script or open a prompt, and print every command");
    addPanelOptions(*command, LibraryNeeded::always, options.library, options.layout,
                    options.facilityPath, options.folder);
    command->add_option("--script", options.scriptPath,
                        "Play this script (- for standard input) instead of the prompt");
    command->add_option("--record", options.recordPath,
                        "Write the session as a script that plays it back");
    command->add_flag("--keep-going", options.keepGoing, "Go on past a failed expectation");
    command
        ->add_option("--timeout", options.timeoutSeconds,
                     "Seconds the panel may go without returning from a call before it "
                     "counts as hung (default: 120; 0: no limit)")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--in-process", options.inProcess,
                      "Run the panel in this process, not in a child process (for a debugger)");
    CLI::Option* quiet = command->add_flag(
        "--quiet", options.quiet, "Print only violations, notes, failures, answers and state");
    CLI::Option* json =
        command->add_flag("--json", options.json, "Print the trace as one JSON object a line");
    quiet->excludes(json);
    command->add_option("--child", options.childReport, "")->group("");
    command->footer("\nScript and prompt commands:\n" + ScriptRunner::helpText() + "\n" +
                    kExitCodesHelp);
    return command;
}

// The validate command; its library may be left out for --list.
CLI::App* addValidateCommand(CLI::App& app, ValidateOptions& options) {
    CLI::App* command = app.add_subcommand(
        "validate", "Run the named checks of the plug-in contract on a panel library");
    addPanelOptions(*command, LibraryNeeded::notForList, options.library, options.layout,
                    options.facilityPath, options.folder);
    command->add_option("--seed", options.seedText,
                        "Seed of the random events (default: a fresh one, printed)");
    command->add_option("--events", options.eventsText, "Number of random events (default: 10000)");
    command->add_option("--check", options.checks,
                        "Run only this check (may be given more than once)");
    command->add_option("--skip", options.skipped,
                        "Do not run this check (may be given more "
                        "than once)");
    command->add_option("--timeout", options.timeoutText,
                        "Seconds the panel may go without returning from a call before it "
                        "counts as hung (default: 10; 0: no limit)");
    command->add_option("--replays", options.replayFolder,
                        "Write the replay scripts of failed checks into this folder, one "
                        "CHECK.script each (default: validate-replays)");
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
    command->add_option("--child", options.childReport, "")->group("");
    command->add_option("--record-through", options.recordThrough, "")->group("");
    command->add_flag("--replay-hung", options.replayHung, "")->group("");
    command->footer("\nChecks:\n" + checkListText() + "\n" + kExitCodesHelp);
    return command;
}

// `panel-host help [COMMAND]`: the help of panel-host, or of one command.
CLI::App* addHelpCommand(CLI::App& app, std::string& topic) {
    CLI::App* command = app.add_subcommand("help", "Print the help of panel-host or of a command");
    command->add_option("command", topic, "the command whose help to print");
    return command;
}

int printHelp(const CLI::App& app, const std::string& topic) {
    if (topic.empty()) {
        // The help of panel-host itself, not of the help command just parsed.
        const std::string text =
            app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        std::fputs(text.c_str(), stdout);
        return kExitPassed;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == topic && topic != "help") {
            const std::string text = app.get_formatter()->make_help(
                command, app.get_name() + " " + topic, CLI::AppFormatMode::Normal);
            std::fputs(text.c_str(), stdout);
            return kExitPassed;
        }
    }
    std::fprintf(stderr, "panel-host: no command \"%s\" (see panel-host help)\n", topic.c_str());
    return kExitWrongInput;
}

#if defined(VORN_SERVE)
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options) {
    CLI::App* command = app.add_subcommand(
        "serve", "Run a panel as run does, and serve a page on which it can be seen and worked");
    addPanelOptions(*command, LibraryNeeded::always, options.library, options.layout,
                    options.facilityPath, options.folder)
        ->required();
    command->add_option("--listen", options.listen,
                        "ADDRESS:PORT to serve the page on (default: 127.0.0.1:8080; port 0 "
                        "picks a free one)");
    command
        ->add_option("--timeout", options.timeoutSeconds,
                     "Seconds one event may keep the panel busy before it counts as hung "
                     "(default: 120; 0: no limit)")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--no-key", options.withoutKey,
                      "Open the page without the key in its address, so that every user of this "
                      "machine may work the panel (for a machine you alone use)");
    command->add_option("--child", options.childReport, "")->group("");
    command->footer(
        "\nThe page shows the panel, the trace as it happens, the routers and the clock, and "
        "sends\nthe events an operator makes. It opens at the address serve prints, with its "
        "key.\nCtrl-C destroys the panel and stops.\n\n" +
        std::string(kExitCodesHelp));
    return command;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "panel-host: runs a panel library on a simulated host and checks the plug-in "
        "contract."};
    app.require_subcommand(1);
    // Options start with '-' only: a path such as /tmp/bay.facility is never
    // read as an option, also on Windows.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("panel-host ") + VORN_PANEL_HOST_VERSION +
                                          ", plug-in boundary " + vorn::kBoundaryVersion);
    app.footer(std::string("\n") + kExitCodesHelp);
    RunOptions runOptions;
    CLI::App* runCommand = addRunCommand(app, runOptions);
    ValidateOptions validateOptions;
    addValidateCommand(app, validateOptions);
    std::string helpTopic;
    CLI::App* helpCommand = addHelpCommand(app, helpTopic);
#if defined(VORN_SERVE)
    ServeOptions serveOptions;
    CLI::App* serveCommand = addServeCommand(app, serveOptions);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitPassed : kExitWrongInput;
    }
    if (helpCommand->parsed()) {
        return printHelp(app, helpTopic);
    }
    if (runCommand->parsed()) {
        return vorn::panelhost::runCommand(runOptions);
    }
#if defined(VORN_SERVE)
    if (serveCommand->parsed()) {
        return runServe(serveOptions);
    }
#endif
    return runValidate(std::move(validateOptions));
}
