#include "validate/check_here.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/event_log.h"
#include "process/valgrind_requests.h"
#include "text/counted.h"

namespace vorn::panelhost {

namespace {

// The event of the check that runs now, which the parent learns should the
// process die in it; and the first event memcheck counted an error in. The
// lines of the replay are told first, each before its event is delivered.
class EventWatch : public EventListener {
  public:
    EventWatch(EventLog& log, ChildReporter& parent, ReplayLines& replay)
        : parent_(parent), replay_(replay) {
        parent_.enterEvent(log.current());
        log.setListener(this);
    }
    ~EventWatch() override {
        lookForErrors();
        parent_.leaveEvents();
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    bool began(const LoggedEvent& event) override {
        replay_.began(event);
        lookForErrors();
        parent_.enterEvent(event.number);
        return true;
    }
    void ended(const LoggedEvent&, const EventOutcome&) override { lookForErrors(); }

  private:
    void lookForErrors() {
        if (!errorTold_ && valgrindErrorCount() > 0) {
            errorTold_ = true;
            parent_.memcheckError(parent_.eventEntered());
        }
    }

    ChildReporter& parent_;
    ReplayLines& replay_;
    bool errorTold_ = false;
};

// What came after the first cause, which follows from it as often as not,
// in one line: how many problems, and the next of them.
void addLaterProblems(const std::vector<Problem>& problems, std::vector<std::string>& details) {
    if (problems.size() < 2) {
        return;
    }
    const std::string& next = problems[1].text;
    details.push_back(
        "  and " + counted(problems.size() - 1, "more problem") +
        " after it, the next: " + (next.size() > 200 ? next.substr(0, 200) + "..." : next));
}

}  // namespace

CheckReport runCheckHere(const Check& check, const ValidateOptions& options, PanelFactory factory,
                         const Facility& facility, ReplayLines& replay, ChildReporter* parent) {
    Trace trace(stdout, stdout, options.verbose ? TraceStyle::full : TraceStyle::none);
    CheckContext context(options, factory, facility, trace, &replay);
    CheckReport report;
    report.name = check.info.name;
    std::optional<EventWatch> watch;
    if (parent != nullptr) {
        watch.emplace(context.log, *parent, replay);
    }
    const auto began = std::chrono::steady_clock::now();
    check.run(context);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    watch.reset();
    if (context.coverage) {
        report.coverage = context.coverage->items();
    }
    if (context.problems.empty()) {
        report.result =
            context.skipped ? CheckReport::Result::skipped : CheckReport::Result::passed;
        report.reason = context.summary;
        return report;
    }
    // The first cause heads the report, whoever found it.
    std::stable_sort(
        context.problems.begin(), context.problems.end(),
        [](const Problem& one, const Problem& other) { return one.order < other.order; });
    const Problem& first = context.problems.front();
    report.result = CheckReport::Result::failed;
    report.reason = first.text;
    report.event = first.event;
    if (context.replayFolder) {
        report.replayThrough =
            first.event && first.endsReplay ? std::to_string(*first.event) : std::string("all");
    }
    addLaterProblems(context.problems, report.details);
    return report;
}

}  // namespace vorn::panelhost
