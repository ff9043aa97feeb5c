#include "validate/replay.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kit/numbers.h"
#include "process/child_process.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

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

// The log of the check that runs now, read as the process dies.
const EventLog* watched = nullptr;

void writeOut(const char* bytes, std::size_t size) {
#if defined(_WIN32)
    _write(1, bytes, static_cast<unsigned>(size));
#else
    while (size > 0) {
        const ssize_t written = write(1, bytes, size);
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
#endif
}

// Runs as the process dies, and so only writes: "@event N".
void reportDyingCheck() {
    if (watched == nullptr) {
        return;
    }
    char line[40] = "@event ";
    char digits[24];
    std::size_t count = 0;
    std::uint64_t number = watched->current();
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    std::size_t at = 7;
    while (count > 0) {
        line[at++] = digits[--count];
    }
    line[at++] = '\n';
    watched = nullptr;
    writeOut(line, at);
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

WrittenReplay readReplay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WrittenReplay replay;
    replay.path = path;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 17, "# panel-host run ") == 0) {
            replay.command = line.substr(2);
        } else if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
        at = end + 1;
    }
    const std::size_t from =
        lines.size() > kReplayLinesShown ? lines.size() - kReplayLinesShown : 0;
    replay.lastLines.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    return replay;
}

void watchCheck(const EventLog& log) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        reportBeforeDying(reportDyingCheck);
        std::atexit(reportDyingCheck);
    }
    watched = &log;
}

void checkEnded() {
    watched = nullptr;
}

}  // namespace vorn::panelhost
