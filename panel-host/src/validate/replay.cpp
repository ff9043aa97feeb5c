/*
 * Runs a failed check a second time with its events recorded, and writes them to a script headed
 * by the command that plays it. It also holds the number of the event that a first run has
 * reached, so that a dying process can still tell its parent. watchCheck() comes before the check
 * runs and checkEnded() after it. Between the two, a single static watch holds the parent's
 * pointer, and a null pointer there means that a death is not reported.
 */
#include "validate/replay.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kit/numbers.h"
#include "process/child_process.h"
#include "process/sealed_number.h"
#include "text/counted.h"

namespace vorn::panelhost {

namespace {

// `text` as one word of a shell command line.
std::string shellWord(const std::string& text) {
    // An empty text counts as not plain: unquoted it would vanish from the command line, and
    // quoted it stays a word of its own.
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
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// The event of the check that runs now, beyond the panel's reach, and the
// parent it tells as the process dies.
class DeathWatch : public EventListener {
  public:
    bool began(const LoggedEvent& event) override {
        event_.set(event.number);
        return true;
    }
    void ended(const LoggedEvent&, const EventOutcome&) override {}

    SealedNumber event_;
    const ChildReporter* parent = nullptr;
};

DeathWatch& deathWatch() {
    // watchCheck() calls this before it registers the exit handler, so at exit the handler runs
    // before the watch is destroyed.
    static DeathWatch watch;
    return watch;
}

// Runs as the process dies, and so only writes.
void reportDyingCheck() {
    DeathWatch& watch = deathWatch();
    const ChildReporter* parent = watch.parent;
    // Cleared before the report is written, so that a second call on the way out finds null and
    // does not report the death twice.
    watch.parent = nullptr;
    if (parent != nullptr) {
        parent->eventAsItDies(watch.event_.get());
    }
}

}  // namespace

std::string replayPathFor(const ValidateOptions& options, const std::string& check) {
    return options.replayFolder + "/" + check + ".script";
}

std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path) {
    std::string command = "panel-host run " + shellWord(options.library);
    if (!options.facilityPath.empty()) {
        command += " --facility " + shellWord(options.facilityPath);
    }
    command += " --folder " + shellWord(folder) + " --script " + shellWord(path);
    if (options.replayHung) {
        command += " --timeout " + std::to_string(options.timeoutSeconds);
    }
    return command;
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
    // The folder is looked at after the run because the check itself sets it in the context.
    if (!context.replayFolder) {
        replay.error = "this check calls the panel without a host, which run always gives it";
        return replay;
    }
    replay.command = replayCommand(options, *context.replayFolder, path);
    // The error code is not read: a folder that could not be made shows as a failed open of the
    // file, which the test after close() reports.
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
    // Closing flushes what is still buffered, so a write that fails as late as this is still seen
    // by fail().
    out.close();
    if (out.fail()) {
        replay.error = "cannot write " + path;
        return replay;
    }
    // With 20 lines and 8 shown, this starts at 12. The size is compared first because the
    // unsigned difference would wrap for a shorter script.
    const std::size_t from =
        lines.lines().size() > kReplayLinesShown ? lines.lines().size() - kReplayLinesShown : 0;
    replay.lastLines.assign(lines.lines().begin() + static_cast<std::ptrdiff_t>(from),
                            lines.lines().end());
    return replay;
}

void watchCheck(EventLog& log, const ChildReporter& parent) {
    static bool registered = false;
    DeathWatch& watch = deathWatch();
    if (!registered) {
        registered = true;
        reportBeforeDying(reportDyingCheck);
        std::atexit(reportDyingCheck);
    }
    // The event is set before the parent, so that from the moment a death can be reported the
    // number belongs to this log.
    watch.event_.set(log.current());
    watch.parent = &parent;
    log.setListener(&watch);
}

void checkEnded() {
    // The event number stays, so watchedEvent() still gives the last one reached.
    deathWatch().parent = nullptr;
}

std::uint64_t watchedEvent() noexcept {
    return deathWatch().event_.get();
}

}  // namespace vorn::panelhost
