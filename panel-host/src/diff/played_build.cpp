#include "diff/played_build.h"

#include <chrono>
#include <optional>

#include "exit_codes.h"
#include "host/trace.h"
#include "kit/numbers.h"
#include "process/child_ending.h"
#include "process/child_process.h"
#include "run/run_options.h"

namespace vorn::panelhost {

namespace {

// Keeps each event as the child's records tell it: a step says where the
// next events come, a host-event begins one, a trace line belongs to the
// event before it. The summary's lines (info) tell the session, not an
// event, and name the library, which differs between builds.
class EventCollector : public ChildWatch {
  public:
    explicit EventCollector(std::vector<SessionEvent>& events) : events_(events) {}

    void took(const Record& record) override {
        const std::vector<std::string>& fields = record.fields;
        switch (record.tag) {
            case RecordTag::step:
                where_ = Location{fields[0], kit::wholeNumber<int>(fields[1]).value_or(0)};
                source_ = fields[2];
                break;
            case RecordTag::hostEvent:
                events_.push_back(SessionEvent{where_, source_, fields[0], {}});
                break;
            case RecordTag::trace:
                if (fields[0] != kindName(TraceKind::info)) {
                    eventNow().lines.push_back(fields[1]);
                }
                break;
            default:
                break;
        }
    }
    void heard(const ChildReport& /*report*/) override {}
    std::optional<Clock::time_point> nextLook() const override { return std::nullopt; }
    std::string look() override { return {}; }

  private:
    // The event a trace line belongs to; one of no call for a line before
    // the first.
    SessionEvent& eventNow() {
        if (events_.empty()) {
            events_.push_back(SessionEvent{where_, source_, "", {}});
        }
        return events_.back();
    }

    std::vector<SessionEvent>& events_;
    Location where_{"start-up"};
    std::string source_;
};

}  // namespace

PlayedBuild playBuild(const DiffOptions& options, const std::string& library) {
    PlayedBuild build;
    build.library = library;
    EventCollector collector(build.events);
    ChildOptions child;
    child.watch = &collector;
    child.stoppedLimit = std::chrono::seconds(options.timeoutSeconds);
    const ChildResult result = runSelf(
        ChildCommand{"run", childArguments(runOptionTable(), runOptionsFor(options, library)), {}},
        child);
    const ChildReport& report = result.report;
    build.output = result.output;
    build.errors = result.errors;
    build.refusedCalls = report.refusedCalls;
    if (result.kind == ChildResult::Kind::exited && report.exitCode &&
        *report.exitCode == result.exitCode) {
        build.exitCode = result.exitCode;
    } else {
        build.exitCode = kExitFailed;
        build.ending = childEnding(result, report).how;
    }
    return build;
}

}  // namespace vorn::panelhost
