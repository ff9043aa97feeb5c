#include "validate/replay.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kit/numbers.h"
#include "text/counted.h"
#include "text/shell_word.h"
#include "validate/replay_lines.h"

namespace vorn::panelhost {

std::string replayPathFor(const ValidateOptions& options, const std::string& check) {
    return options.replayFolder + "/" + check + ".script";
}

std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path, bool hung) {
    std::string command = "panel-host run " + shellWord(options.library);
    if (!options.facilityPath.empty()) {
        command += " --facility " + shellWord(options.facilityPath);
    }
    command += " --folder " + shellWord(folder) + " --script " + shellWord(path);
    if (hung) {
        command += " --timeout " + std::to_string(options.timeoutSeconds);
    }
    return command;
}

WrittenReplay recordReplay(const Check& check, const ValidateOptions& options, PanelFactory factory,
                           const Facility& facility, const std::string& through,
                           const std::string& path, bool hung) {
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
    replay.command = replayCommand(options, *context.replayFolder, path, hung);
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // What the file holds, as it holds it.
    out << "# Replays validate's check " << check.info.name << " on " << options.library << ": "
        << (lines.stopped() ? counted(lines.events(), "event") + ", the last the one it failed in"
                            : "the whole check, " + counted(lines.events(), "event"))
        << ".\n# " << replay.command << "\n";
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

}  // namespace vorn::panelhost
