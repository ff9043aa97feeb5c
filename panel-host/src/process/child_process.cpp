#include "process/child_process.h"

#include <algorithm>

#include "process/program_command.h"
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
        if (watch != nullptr) {
            watch->took(record);
        }
        result.report.apply(record);
        heard = true;
    }
    if (heard && watch != nullptr) {
        watch->heard(result.report);
    }
}

// The parent's watch on a child of runSelf: the command's own (ChildWatch),
// and a child that stands stopped from outside past the limit. A child it
// ends is asked to end, and killed a moment later if it has not.
class ParentWatch {
  public:
    ParentWatch(SelfProcess& child, const ChildOptions& options)
        : child_(child), options_(options) {}

    // When to look again; nullopt: not before the child says more.
    std::optional<Clock::time_point> nextLook() const {
        if (!why_.empty()) {
            return killAt_;
        }
        std::optional<Clock::time_point> next =
            options_.watch != nullptr ? options_.watch->nextLook() : std::nullopt;
        if (options_.stoppedLimit.count() > 0) {
            const Clock::time_point stopLook = Clock::now() + kStopLook;
            next = next ? std::min(*next, stopLook) : stopLook;
        }
        return next;
    }

    void look() {
        const Clock::time_point now = Clock::now();
        if (!why_.empty()) {
            if (killAt_ && now >= *killAt_) {
                child_.kill();
                killAt_.reset();
            }
            return;
        }
        if (options_.stoppedLimit.count() > 0) {
            const std::optional<Clock::time_point> since = child_.stoppedSince();
            if (since && now - *since >= options_.stoppedLimit) {
                stopped_ = true;
                end(stoppedFor(now - *since));
                return;
            }
        }
        const std::optional<Clock::time_point> next =
            options_.watch != nullptr ? options_.watch->nextLook() : std::nullopt;
        if (next && now >= *next) {
            end(options_.watch->look());
        }
    }

    // The child's result, when this ended it.
    void tell(ChildResult& result) const {
        if (!why_.empty()) {
            result.kind = stopped_ ? ChildResult::Kind::stopped : ChildResult::Kind::timedOut;
            result.description = why_;
        }
    }

  private:
    // How often a child is looked at for a stop.
    static constexpr std::chrono::milliseconds kStopLook{250};

    void end(std::string why) {
        why_ = std::move(why);
        if (!why_.empty()) {
            child_.askToEnd();
            killAt_ = Clock::now() + kGrace;
        }
    }

    SelfProcess& child_;
    const ChildOptions& options_;
    std::string why_;  // why the watch ended the child
    bool stopped_ = false;
    std::optional<Clock::time_point> killAt_;
};

}  // namespace

std::string stoppedFor(std::chrono::steady_clock::duration duration) {
    return "it stood stopped (SIGSTOP) for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) +
           " s";
}

std::vector<std::string> childArgumentsOf(const ChildCommand& command, const std::string& channel) {
    ChildPlumbing plumbing = command.plumbing;
    plumbing.channel = channel;
    plumbing.program = programName();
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
    ParentWatch watch(child, options);
    for (;;) {
        const SelfProcess::News news = child.wait(watch.nextLook());
        if (news.said) {
            takeRecords(child, false, reader, result, options.watch);
        }
        if (news.ended) {
            break;
        }
        watch.look();
    }
    // What it said before it ended; a process it started may hold the
    // channel open, so no more is waited for.
    takeRecords(child, true, reader, result, options.watch);
    child.finish(result);
    watch.tell(result);
    return result;
}

}  // namespace vorn::panelhost
