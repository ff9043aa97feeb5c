/*
 * Turns the events a check logged into a script that the run command can play again, and adds it
 * to the check's report. The folder is judged first, without being made. For a failed check, the
 * log is cut after the event it failed in, each line is tried on the script reader, the command is
 * composed, and only then are the folder and file written. An error at any step ends the work and
 * is kept in the result, where the report shows it in place of the replay.
 */
#include "validate/replay.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "process/program_command.h"
#include "script/script.h"
#include "text/counted.h"
#include "text/line_file.h"
#include "text/new_file.h"
#include "text/shell_word.h"

namespace vorn::panelhost {

namespace {

namespace fs = std::filesystem;

// What the replay holds, for its first line.
std::string whatItHolds(const ReplayScript& script, const ReplaySource& source) {
    // The order matters: a script cut at the failing event is described as such even if the source
    // ran to its end, and "no event" is said only of a check that did not.
    if (script.stopped) {
        return counted(script.events, "event") + ", the last the one it failed in";
    }
    if (source.ranToItsEnd) {
        return "the whole check, " + counted(script.events, "event");
    }
    if (script.events == 0) {
        return "no event: it failed in the start-up";
    }
    return counted(script.events, "event") + ", all it delivered before its process ended";
}

// The lines of `text`, each without its line end.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without a further line end, `end` is npos and substr stops at the end of the text.
        // "a\nb\n" gives "a" and "b", with no empty line after the last; an empty line in the
        // middle is kept.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// The first of `lines` that the script reader refuses, and why; empty when
// it reads every line. The lines are written to be read, so this guards
// against a line that came otherwise.
std::string unreadableLine(const std::vector<std::string_view>& lines) {
    for (const std::string_view line : lines) {
        const std::string problem = ScriptRunner::problemOf(line);
        if (!problem.empty()) {
            return "its line " + kit::briefQuoted(line) + " cannot be read back: " + problem;
        }
    }
    return {};
}

// The line ends are added outside of shown(), so they stay real line breaks, and the script's own
// text follows unchanged.
std::string scriptText(const ValidateOptions& options, const std::string& check,
                       const ReplayScript& script, const ReplaySource& source,
                       const std::string& command) {
    // A comment shows its bytes as a person reads them, so that no byte of
    // a path breaks its line.
    std::string text = kit::shown("# Replays validate's check " + check + " on " + options.library +
                                  ": " + whatItHolds(script, source) + ".") +
                       "\n" + kit::shown("# " + command) + "\n";
    text += script.text;
    return text;
}

std::vector<std::string> lastLinesOf(const std::vector<std::string_view>& lines) {
    // The comparison comes first because the sizes are unsigned: with fewer lines than the limit,
    // the subtraction would wrap round. The lines are copied, as the views point into a script
    // that ends with the caller.
    const std::size_t from =
        lines.size() > kReplayLinesShown ? lines.size() - kReplayLinesShown : 0;
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
}

}  // namespace

std::optional<ReplayFolder> replayFolderOf(const ValidateOptions& options, std::string& error) {
    const std::string& given = options.replayFolder;
    std::error_code failed;
    fs::path absolute = fs::absolute(fs::path(given), failed).lexically_normal();
    if (failed || given.empty()) {
        error = "--replays: " + kit::quotedShown(given) + " names no folder";
        return std::nullopt;
    }
    // The normal form of "out/" has an empty file name, and its parent would be "out" itself, so
    // the test of the parent folder below would look in the wrong place. The root is its own
    // parent and is left as it is.
    if (!absolute.has_filename() && absolute.has_parent_path() &&
        absolute.parent_path() != absolute) {
        absolute = absolute.parent_path();  // "folder/" names "folder"
    }
    // status follows links, so a link to a folder is accepted as a folder. A link to nothing
    // counts as not existing here and is told apart below by symlink_status, which looks at the
    // link itself.
    const fs::file_status status = fs::status(absolute, failed);
    if (fs::is_directory(status)) {
        return ReplayFolder{given, absolute.string()};
    }
    if (fs::exists(status)) {
        error = "--replays: " + kit::shown(given) + " is a file, not a folder";
    } else if (fs::is_symlink(fs::symlink_status(absolute, failed))) {
        error = "--replays: " + kit::shown(given) + " is a link to nothing";
    } else if (!fs::is_directory(absolute.parent_path(), failed)) {
        error = "--replays: " + kit::shown(given) + " cannot be made: the folder " +
                kit::shown(absolute.parent_path().string()) + " is not there";
    } else {
        // A folder that is not there yet is accepted if its parent is; writeReplay makes it when
        // there is a replay to write.
        return ReplayFolder{given, absolute.string()};
    }
    return std::nullopt;
}

ReplayScript replayScriptOf(const ScriptLines& lines, const std::string& through) {
    ReplayScript script{lines.text, lines.events.size(), false};
    // `through` is an event number as text. If it is no number, or no logged event bears it, the
    // whole script is kept and not marked as stopped.
    const std::optional<std::uint64_t> last = kit::wholeNumber<std::uint64_t>(through);
    for (std::size_t at = 0; last && at < lines.events.size(); ++at) {
        if (lines.events[at].event == *last) {
            // `end` is the offset at which the event's text ends. With events 1, 2 and 3 ending at
            // 10, 25 and 40, a `through` of "2" keeps the first 25 bytes and 2 events.
            script.text = script.text.substr(0, lines.events[at].end);
            script.events = at + 1;
            script.stopped = true;
            break;
        }
    }
    return script;
}

std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path, bool hung) {
    // Paths go through shellWord so that the line can be pasted into a shell. The facility is
    // named only when one was given.
    std::string command = programCommand() + " run " + shellWord(options.library);
    if (options.slowMs != kSlowCallMs) {
        // run notes the slow calls the check found, by the same limit.
        command += " --slow " + std::to_string(options.slowMs);
    }
    if (!options.facilityPath.empty()) {
        command += " --facility " + shellWord(options.facilityPath);
    }
    command += " --folder " + shellWord(folder) + " --script " + shellWord(path);
    // The time limit matters only where the check hung, as the replay should then end in the same
    // way.
    if (hung) {
        command += " --timeout " + std::to_string(options.timeoutSeconds);
    }
    return command;
}

WrittenReplay writeReplay(const ValidateOptions& options, const ReplayFolder& folder,
                          const std::string& check, const ReplaySource& source,
                          const std::string& through, bool hung) {
    WrittenReplay replay;
    const std::string name = check + ".script";
    replay.path = folder.given + "/" + name;
    // Refusals that need no disk come first, so a replay that cannot be played leaves no folder or
    // file behind.
    if (!source.folder) {
        replay.error = "this check calls the panel without a host, which run always gives it";
        return replay;
    }
    const ReplayScript script = replayScriptOf(source.lines, through);
    // A log that was cut short is no hindrance when the failing event is in it: everything up to
    // that event is there. It is refused only when the whole log would be needed.
    if (!script.stopped && source.lines.cut) {
        replay.error = "its events make a script larger than run reads (" +
                       std::to_string(kMostFileBytes >> 20) + " MiB)";
        return replay;
    }
    const std::vector<std::string_view> lines = linesOf(script.text);
    replay.error = unreadableLine(lines);
    if (!replay.error.empty()) {
        return replay;
    }
    // Composed before the file is written, because the script quotes it in its second comment
    // line. It stays set if a later step fails, so `error` is what tells whether there is a
    // replay.
    replay.command = replayCommand(options, *source.folder, replay.path, hung);
    std::error_code made;
    // An existing folder is no error here, so several checks can share one. Only the last level is
    // made.
    fs::create_directory(folder.absolute, made);
    if (made) {
        replay.error = "cannot make the folder " + kit::shown(folder.given) + ": " + made.message();
        return replay;
    }
    // The file is written by the absolute path, while the command and messages show the folder as
    // the user gave it.
    const std::string failed = writeNewFile(
        folder.absolute + "/" + name, scriptText(options, check, script, source, replay.command));
    if (!failed.empty()) {
        replay.error = "cannot write " + kit::shown(replay.path) + ": " + failed;
        return replay;
    }
    replay.lastLines = lastLinesOf(lines);
    return replay;
}

void addReplay(CheckReport& report, const WrittenReplay& replay) {
    if (!replay.error.empty()) {
        // The report's replay path stays untouched in this case; only the reason is added.
        report.details.push_back("  no replay: " + replay.error);
        return;
    }
    if (!replay.lastLines.empty()) {
        report.details.push_back("  events up to it:");
        for (const std::string& line : replay.lastLines) {
            // A line of 201 bytes or more shows its first 200 and "..."; the script file keeps it
            // whole.
            report.details.push_back("    " +
                                     (line.size() > 200 ? line.substr(0, 200) + "..." : line));
        }
    }
    report.replay = replay.path;
    report.details.push_back("  replay: " + replay.command);
}

}  // namespace vorn::panelhost
