#include "process/child_process.h"

#include "process/self_process.h"

namespace vorn::panelhost {

namespace {

using Clock = SelfProcess::Clock;

// How long a child asked to end has before it is killed.
constexpr auto kGrace = std::chrono::seconds(2);

// The records the channel holds, applied to the report; the watch hears of
// them.
void takeRecords(SelfProcess& child, bool drain, RecordReader& reader, ChildResult& result,
                 ChildWatch* watch) {
    child.read(reader, drain);
    Record record;
    bool heard = false;
    while (reader.next(record)) {
        result.report.apply(record);
        heard = true;
    }
    if (heard && watch != nullptr) {
        watch->heard(result.report);
    }
}

}  // namespace

std::vector<std::string> childArgumentsOf(const ChildCommand& command, const std::string& channel) {
    ChildPlumbing plumbing = command.plumbing;
    plumbing.channel = channel;
    std::vector<std::string> arguments = {command.command};
    const std::vector<std::string> piped = childArguments(checkPlumbingOptions(), plumbing);
    arguments.insert(arguments.end(), piped.begin(), piped.end());
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    return arguments;
}

ChildResult runSelf(const ChildCommand& command, const ChildOptions& options) {
    ChildResult result;
    SelfProcess child;
    if (!child.start(command, options, result.description)) {
        return result;
    }
    RecordReader reader;
    std::string stopped;  // why the watch ended the child
    std::optional<Clock::time_point> killAt;
    for (;;) {
        const std::optional<Clock::time_point> until =
            !stopped.empty()
                ? killAt
                : (options.watch != nullptr ? options.watch->nextLook() : std::nullopt);
        const SelfProcess::News news = child.wait(until);
        if (news.said) {
            takeRecords(child, false, reader, result, options.watch);
        }
        if (news.ended) {
            break;
        }
        if (!until || Clock::now() < *until) {
            continue;
        }
        if (stopped.empty()) {
            stopped = options.watch->look();
            if (!stopped.empty()) {
                child.askToEnd();
                killAt = Clock::now() + kGrace;
            }
        } else if (killAt) {
            child.kill();
            killAt.reset();
        }
    }
    // What it said before it ended; a process it started may hold the
    // channel open, so no more is waited for.
    takeRecords(child, true, reader, result, options.watch);
    child.finish(result);
    if (!stopped.empty()) {
        result.kind = ChildResult::Kind::timedOut;
        result.description = stopped;
    }
    return result;
}

}  // namespace vorn::panelhost
