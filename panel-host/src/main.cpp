// panel-host: loads a panel library as the host does, runs it on a simulated
// facility and checks the plug-in contract as it goes.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "facility.h"
#include "kit/panel_library.h"
#include "prompt.h"
#include "script.h"
#include "session.h"
#include "trace.h"
#include "validate.h"

namespace {

using namespace vorn::panelhost;

struct RunOptions {
    std::string library;
    std::string facilityPath;
    std::string folder;
    std::string scriptPath;
    bool quiet = false;
    bool json = false;
};

int run(const RunOptions& options) {
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return 2;
    }
    std::ifstream scriptFile;
    if (!options.scriptPath.empty() && options.scriptPath != "-") {
        scriptFile.open(options.scriptPath, std::ios::binary);
        if (!scriptFile) {
            std::fprintf(stderr, "panel-host: %s: cannot open the script\n",
                         options.scriptPath.c_str());
            return 2;
        }
    }
    std::unique_ptr<vorn::kit::PanelLibrary> library;
    try {
        library = std::make_unique<vorn::kit::PanelLibrary>(options.library);
    } catch (const vorn::kit::LoadError& error) {
        std::fprintf(stderr, "panel-host: %s\n", error.what());
        return 2;
    }

    const TraceStyle style =
        options.json ? TraceStyle::json : (options.quiet ? TraceStyle::quiet : TraceStyle::full);
    Trace trace(stdout, style);
    bool scriptPassed = true;
    std::size_t violations = 0;
    std::size_t unread = 0;
    {
        Session session(library->factory(), facility, trace);
        ScriptRunner runner(session, trace);
        // Help goes to standard error under --json, so that standard output
        // stays one JSON object per line.
        runner.setHelpOutput(options.json ? stderr : stdout);
        if (session.start(options.folder)) {
            if (!options.scriptPath.empty()) {
                const std::string name = options.scriptPath == "-" ? "stdin" : options.scriptPath;
                scriptPassed =
                    playScript(options.scriptPath == "-" ? std::cin : scriptFile, name, runner);
            } else if (inputIsTerminal()) {
                runPrompt(session, runner, trace);
            } else {
                scriptPassed = playScript(std::cin, "stdin", runner);
            }
            session.destroy();
        } else {
            scriptPassed = false;
        }
        violations = session.host().violations().size();
        unread = session.host().unreadCommands().size();
    }
    auto counted = [](std::size_t count, const char* thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    };
    std::string summary = violations == 0
                              ? std::string("no violation of the plug-in contract")
                              : counted(violations, "violation") + " of the plug-in contract";
    if (unread > 0) {
        summary += ", " + counted(unread, "command") + " the host could not read";
    }
    if (!scriptPassed) {
        summary += "; the script failed";
    }
    trace.write(TraceKind::info, "panel-host: " + summary,
                {TraceField::number("violations", static_cast<std::int64_t>(violations)),
                 TraceField::number("unread", static_cast<std::int64_t>(unread)),
                 TraceField::boolean("passed", scriptPassed && violations == 0)});
    return scriptPassed && violations == 0 ? 0 : 1;
}

std::uint64_t freshSeed() {
    std::random_device device;
    const auto time =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return ((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ time) % 1000000000ull;
}

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
    CLI::App* command = app.add_subcommand(
        "run", "Load a panel, play a script or open a prompt, and print every command");
    command->add_option("library", options.library, "The panel library (.so or .dll)")->required();
    command->add_option("--facility", options.facilityPath,
                        "What the host knows: instances, name tables, routers, controls");
    command->add_option("--folder", options.folder,
                        "The panel folder text given to the factory (default: empty)");
    command->add_option("--script", options.scriptPath,
                        "Play this script (- for standard input) instead of the prompt");
    CLI::Option* quiet = command->add_flag(
        "--quiet", options.quiet, "Print only violations, notes, failures, answers and state");
    CLI::Option* json =
        command->add_flag("--json", options.json, "Print the trace as one JSON object a line");
    quiet->excludes(json);
    command->footer("\nScript and prompt commands:\n" + ScriptRunner::helpText());
    return command;
}

// The validate command; `seed` is set to the seed option, to tell whether
// one was given.
CLI::App* addValidateCommand(CLI::App& app, ValidateOptions& options, CLI::Option*& seed) {
    CLI::App* command = app.add_subcommand(
        "validate", "Run the named checks of the plug-in contract on a panel library");
    command->add_option("library", options.library, "The panel library");
    command->add_option("--facility", options.facilityPath,
                        "What the host knows (default: nothing)");
    command->add_option("--folder", options.folder, "The panel folder text (default: bay)");
    seed = command->add_option("--seed", options.seedText,
                               "Seed of the random events (default: a fresh one, printed)");
    command->add_option("--events", options.eventsText, "Number of random events (default: 10000)");
    command->add_option("--check", options.checks,
                        "Run only this check (may be given more than once)");
    command->add_option("--skip", options.skipped,
                        "Do not run this check (may be given more "
                        "than once)");
    command->add_option("--timeout", options.timeoutText,
                        "Seconds a check may take before it counts as hung (default: 10)");
    command->add_option("--replay", options.replayPath,
                        "Write the replay script of a failed check here (default: "
                        "validate-CHECK.script)");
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
    command->add_flag("--child", options.child, "")->group("");
    command->add_option("--record-through", options.recordThrough, "")->group("");
    command->footer("\nChecks:\n" + checkListText());
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "panel-host: runs a panel library on a simulated host and checks the plug-in "
        "contract."};
    app.require_subcommand(1);
    // Options start with '-' only: a path such as /tmp/bay.facility is never
    // read as an option, also on Windows.
    app.allow_windows_style_options(false);
    RunOptions runOptions;
    CLI::App* runCommand = addRunCommand(app, runOptions);
    ValidateOptions validateOptions;
    CLI::Option* seed = nullptr;
    addValidateCommand(app, validateOptions, seed);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    if (runCommand->parsed()) {
        return run(runOptions);
    }
    if (seed->count() == 0) {
        validateOptions.seed = freshSeed();
    }
    return runValidate(std::move(validateOptions));
}
