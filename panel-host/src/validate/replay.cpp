#include "validate/replay.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "kit/numbers.h"
#include "process/child_process.h"

namespace vorn::panelhost {

namespace {

// `text` as one word of a shell command line.
std::string shellWord(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text) {
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::string("_./=:,+-").find(c) != std::string::npos);
    }
    if (plain) {
        return text;
    }
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// The check that runs now, and its parent, read as the process dies.
const EventLog* watched = nullptr;
const ChildReporter* watchedParent = nullptr;

// Runs as the process dies, and so only writes.
void reportDyingCheck() {
    if (watched == nullptr) {
        return;
    }
    const std::uint64_t event = watched->current();
    watched = nullptr;
    watchedParent->eventAsItDies(event);
}

}  // namespace

std::string replayPathFor(const ValidateOptions& options, const std::string& check,
                          std::size_t checksRun) {
    if (options.replayPath.empty()) {
        return "validate-" + check + ".script";
    }
    if (checksRun == 1) {
        return options.replayPath;
    }
    const std::string& path = options.replayPath;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExtension ? path.substr(0, dot) + "-" + check + path.substr(dot) : path + "-" + check;
}

std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path) {
    std::string command = "panel-host run " + shellWord(options.library);
    if (!options.facilityPath.empty()) {
        command += " --facility " + shellWord(options.facilityPath);
    }
    return command + " --folder " + shellWord(folder) + " --script " + shellWord(path);
}

WrittenReplay recordReplay(const Check& check, const ValidateOptions& options, PanelFactory factory,
                           const Facility& facility, const std::string& through,
                           const std::string& path) {
    Trace trace(stdout, TraceStyle::none);
    // The failing event is recorded, and not delivered.
    ReplayLines lines(kit::wholeNumber<std::uint64_t>(through));
    CheckContext context(options, factory, facility, trace, &lines);
    check.run(context);
    WrittenReplay replay;
    replay.path = path;
    if (!context.replayFolder) {
        replay.error = "this check calls the panel without a host, which run always gives it";
        return replay;
    }
    replay.command = replayCommand(options, *context.replayFolder, path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "# Replays validate's check " << check.info.name << " on " << options.library
        << (through == "all" ? std::string() : " through event " + through) << ".\n# "
        << replay.command << "\n";
    for (const std::string& line : lines.lines()) {
        out << line << "\n";
    }
    out.close();
    if (out.fail()) {
        replay.error = "cannot write " + path;
        return replay;
    }
    const std::size_t from =
        lines.lines().size() > kReplayLinesShown ? lines.lines().size() - kReplayLinesShown : 0;
    replay.lastLines.assign(lines.lines().begin() + static_cast<std::ptrdiff_t>(from),
                            lines.lines().end());
    return replay;
}

void watchCheck(const EventLog& log, const ChildReporter& parent) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        reportBeforeDying(reportDyingCheck);
        std::atexit(reportDyingCheck);
    }
    watchedParent = &parent;
    watched = &log;
}

void checkEnded() {
    watched = nullptr;
}

}  // namespace vorn::panelhost
