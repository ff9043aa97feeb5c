#include "serve/serving_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "exit_codes.h"
#include "host/trace.h"
#include "process/child_ending.h"
#include "text/new_file.h"

namespace vorn::panelhost {

namespace {

using Clock = ServingHost::Clock;

// A busy panel is shown as busy once its step has lasted this long.
// While it is busy, its process is looked at this often for a stop from
// outside; a process that says nothing (its beat comes once a second) for
// the time allowed and this long has hung, should its own watch on the
// panel be stuck with it.
constexpr auto kShownBusy = std::chrono::milliseconds(250);
constexpr auto kLookWhileBusy = std::chrono::milliseconds(250);
constexpr auto kSilenceGrace = std::chrono::seconds(5);
// At a stop, a panel busy with an event gets this long to finish it before
// it is interrupted; at a second stop, a teardown gets this long.
constexpr auto kBusyGrace = std::chrono::seconds(1);
constexpr auto kSecondStopGrace = std::chrono::milliseconds(250);

std::optional<TraceKind> traceKindNamed(const std::string& name) {
    // Relies on the kinds being numbered from 0 without gaps and on info being the last.
    for (int kind = 0; kind <= static_cast<int>(TraceKind::info); ++kind) {
        if (name == kindName(static_cast<TraceKind>(kind))) {
            return static_cast<TraceKind>(kind);
        }
    }
    return std::nullopt;
}

void tellWhereServed(const ListenAddress& address, const PageServer& server, bool withKey) {
    if (!address.loopback()) {
        std::fprintf(stderr,
                     "panel-host: warning: %s:%d is not a loopback address; whoever reaches it "
                     "%scan open the page and work the panel\n",
                     address.urlHost().c_str(), server.port(),
                     withKey ? "and sees the address below (it travels unencrypted) " : "");
    }
    std::printf("panel-host: serving the panel at %s (Ctrl-C destroys it and stops)\n",
                server.pageAddress().c_str());
    // Output to a pipe or file is buffered, so without the flush the address could stay unseen
    // while the server runs.
    std::fflush(stdout);
}

}  // namespace

Wakeup::Wakeup() {
    // Non-blocking at both ends: drain can read until the pipe is empty, and wake cannot stall its
    // caller on a full one.
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ends_[0] = ends_[1] = -1;
    }
}

Wakeup::~Wakeup() {
    for (const int end : ends_) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void Wakeup::wake() const {
    const char byte = 1;
    // The result can be ignored when the pipe is full: the bytes already in it will wake the poll.
    [[maybe_unused]] const ssize_t written = ::write(ends_[1], &byte, 1);
}

void Wakeup::drain() const {
    char bytes[64];
    while (::read(ends_[0], bytes, sizeof bytes) > 0) {
    }
}

int ServingHost::run() {
    feed_.setWaker([this] { wakeup_.wake(); });
    feed_.beginRecord(recordName(options_));
    int code = followThePanel();
    while (host_.ended && awaitARestart()) {
        if (startAgain()) {
            code = std::max(code, followThePanel());
        }
    }
    feed_.setWaker(nullptr);
    host_.state = HostView::State::stopped;
    host_.busy.reset();
    feed_.publishHost(hostView(host_));
    return code;
}

// Follows the panel's process until it has ended, and keeps the record of
// its session; the exit code of the session.
int ServingHost::followThePanel() {
    RecordReader reader;
    Record record;
    for (;;) {
        pollfd polled[2] = {{panel_.feedDescriptor(), POLLIN, 0},
                            {wakeup_.descriptor(), POLLIN, 0}};
        ::poll(polled, 2, millisecondsToNextLook());
        wakeup_.drain();
        if (polled[0].revents != 0) {
            if (reader.readSome(panel_.feedDescriptor()) != RecordReader::Read::some) {
                break;
            }
            while (reader.next(record)) {
                report_.apply(record);
                take(record);
                lastHeard_ = Clock::now();
            }
        }
        const Clock::time_point now = Clock::now();
        lookAtStops(now);
        lookAtTheStep(now);
        handOnAnEvent();
    }
    const int code = finish();
    return keepRecord() ? code : std::max(code, kExitWrongInput);
}

// The panel's process ended before its session did: a page may start it
// again until the host is asked to stop. True once one asks.
bool ServingHost::awaitARestart() {
    if (feed_.stopsRequested() > 0) {
        return false;
    }
    host_.restart = true;
    feed_.offerRestart(true);
    feed_.publishHost(hostView(host_));
    std::fflush(stdout);
    std::fprintf(stderr, "panel-host: the page can start the panel again (Ctrl-C stops)\n");
    bool asked = false;
    while (!asked && feed_.stopsRequested() == 0) {
        pollfd polled{wakeup_.descriptor(), POLLIN, 0};
        ::poll(&polled, 1, -1);
        wakeup_.drain();
        asked = feed_.takeRestart();
    }
    feed_.offerRestart(false);
    host_.restart = false;
    return asked;
}

// A new process for the panel, on the same options, its session and record
// begun anew; false, with the page told why, when it cannot start.
bool ServingHost::startAgain() {
    const std::string line = "panel-host: the page starts the panel again";
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    feed_.addLine(TraceKind::info, line);
    freshPanel();
    feed_.beginRecord(recordName(options_));
    std::string error;
    if (!panel_.start(options_, error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        host_.ended =
            HostView::Ending{"not-started", "start-up: " + error, "", std::nullopt, error};
        feed_.publishHost(hostView(host_));
        return false;
    }
    feed_.publishHost(hostView(host_));
    return true;
}

// What the host followed of the process before forgets it.
void ServingHost::freshPanel() {
    host_ = HostView{};
    panelView_ = "{}";
    alive_ = false;
    ready_ = false;
    eventSent_ = false;
    stepSince_.reset();
    stepWhat_.clear();
    stopSent_ = false;
    interruptAt_.reset();
    interrupted_ = false;
    hungAfter_.reset();
    stoppedFor_.reset();
    lastHeard_ = Clock::now();
    report_ = ChildReport{};
}

// The record as far as it came, written to the --record file; false, with
// the terminal told why, when it cannot be.
bool ServingHost::keepRecord() {
    if (options_.recordPath.empty()) {
        return true;
    }
    const std::string error = writeNewFile(options_.recordPath, feed_.record().text);
    if (!error.empty()) {
        std::fprintf(stderr, "panel-host: %s: cannot write the record: %s\n",
                     options_.recordPath.c_str(), error.c_str());
    }
    return error.empty();
}

int ServingHost::millisecondsToNextLook() const {
    std::optional<Clock::time_point> next = interruptAt_;
    const auto earlier = [&next](Clock::time_point when) {
        next = next ? std::min(*next, when) : when;
    };
    if (stepSince_ && !host_.busy) {
        earlier(*stepSince_ + kShownBusy);
    }
    if (busy() && options_.timeoutSeconds > 0) {
        earlier(Clock::now() + kLookWhileBusy);
    }
    if (!next) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 1000));
}

// What the process tells the page and the host, once the report has taken
// it: the steps, the trace, the view and the outline.
void ServingHost::take(const Record& record) {
    const std::vector<std::string>& fields = record.fields;
    switch (record.tag) {
        case RecordTag::ready:
            ready_ = true;
            feed_.publishHost(hostView(host_));
            if (stopsSeen_ == 0 && !serving_) {  // else the panel goes again at once
                server_.start();
                serving_ = true;
                tellWhereServed(address_, server_, !options_.withoutKey);
            }
            break;
        case RecordTag::step:
            stepSince_ = Clock::now();
            // The report has taken the step already.
            stepWhat_ = report_.where->text() + ": " + report_.what;
            eventSent_ = false;
            break;
        case RecordTag::trace:
            feed_.addLine(traceKindNamed(fields[0]).value_or(TraceKind::info), fields[1]);
            break;
        case RecordTag::hostEvent:
            feed_.addLine(TraceKind::host, fields[0]);
            break;
        case RecordTag::view:
            panelView_ = fields[1];
            alive_ = fields[0] == "alive";
            break;
        case RecordTag::outline:
            feed_.publish(std::move(panelView_), outlineOfFields(fields), alive_);
            break;
        case RecordTag::recordText:
            feed_.addRecord(fields[0]);
            break;
        case RecordTag::idle:
            stepSince_.reset();
            if (host_.busy) {
                host_.busy.reset();
                feed_.publishHost(hostView(host_));
            }
            break;
        default:
            break;
    }
}

// The first stop hands the panel its teardown once it is not busy, or
// interrupts it when it stays busy; a second one cuts a teardown short
// (once the teardown is over, it changes nothing).
void ServingHost::lookAtStops(Clock::time_point now) {
    const int stops = feed_.stopsRequested();
    // The feed gives a running count, so each new stop is acted on once. Two stops seen in one
    // look run both branches, and the shorter grace wins.
    if (stops > stopsSeen_) {
        if (stopsSeen_ == 0) {
            host_.state = HostView::State::stopping;
            feed_.publishHost(hostView(host_));
            if (busy() || !ready_) {
                interruptAt_ = now + kBusyGrace;
            }
        }
        if (stops > 1) {
            // The earlier deadline stands: with a first stop at 0 ms while busy, a second at 100
            // moves it from 1000 to 350, but one at 900 leaves it at 1000.
            interruptAt_ =
                std::min(interruptAt_.value_or(now + kSecondStopGrace), now + kSecondStopGrace);
        }
        stopsSeen_ = stops;
    }
    // Tried on each pass, not just at a new stop, because the panel may become free later.
    if (stops > 0 && !stopSent_ && ready_ && !busy()) {
        panel_.stop();
        stopSent_ = true;
        // That deadline was for the step now over. With a single stop the teardown is bound only
        // by the step timeout; after a second stop the deadline stays, to cut the teardown short.
        if (stops == 1) {
            interruptAt_.reset();
        }
    }
    if (interruptAt_ && now >= *interruptAt_ && !interrupted_) {
        panel_.kill();
        interrupted_ = true;
    }
}

// A step past its time has hung; one that lasts is shown as busy.
void ServingHost::lookAtTheStep(Clock::time_point now) {
    if (!busy() || hungAfter_ || stoppedFor_) {
        return;
    }
    // The panel's process times the panel itself, counting only its time
    // (it tells "hung"); here it is watched from outside, as it works for a
    // page's event.
    if (options_.timeoutSeconds > 0) {
        const std::chrono::seconds limit(options_.timeoutSeconds);
        const std::optional<Clock::duration> stopped = panel_.stoppedFor();
        if (stopped && *stopped >= limit) {
            panel_.kill();
            stoppedFor_ = *stopped;
            return;
        }
        if (now - lastHeard_ >= limit + kSilenceGrace) {
            panel_.kill();
            hungAfter_ = options_.timeoutSeconds;
            return;
        }
    }
    if (stepSince_ && !host_.busy && now - *stepSince_ >= kShownBusy) {
        host_.busy = stepWhat_;
        feed_.publishHost(hostView(host_));
    }
}

void ServingHost::handOnAnEvent() {
    if (!ready_ || busy() || stopsSeen_ > 0) {
        return;
    }
    if (std::optional<HostEvent> event = feed_.takeEvent()) {
        eventSent_ = panel_.send(*event);
        lastHeard_ = Clock::now();
    }
}

// How the panel's process ended, told on the page and in the terminal
// where it was not the end of its session; the exit code.
int ServingHost::finish() {
    const ChildResult result = panel_.wait();
    ChildReport& report = report_;
    host_.busy.reset();
    int code = kExitFailed;
    if (!interrupted_ && !hungAfter_ && !stoppedFor_ && result.kind == ChildResult::Kind::exited &&
        report.exitCode && *report.exitCode == result.exitCode) {
        code = result.exitCode;
    } else {
        if (hungAfter_) {
            report.hungAfter = hungAfter_;
        }
        ChildResult ended = result;
        if (stoppedFor_) {
            ended.kind = ChildResult::Kind::stopped;
            ended.description = stoppedFor(*stoppedFor_);
        }
        const ChildEnding ending = childEnding(ended, report, interrupted_);
        Trace trace(stdout, stderr, TraceStyle::full);
        trace.setTap(
            [this](TraceKind kind, const std::string& line) { feed_.addLine(kind, line); });
        const std::string text = endingReport(ending, report);
        trace.writeText(TraceKind::failure, text);
        const std::string endedEarly = endedEarlyLine(ending);
        trace.writeMessage(TraceKind::info, Tone::plain, endedEarly,
                           {TraceField::text("text", endedEarly)});
        host_.ended = HostView::Ending{ending.word, endingPlace(report).text() + ": " + ending.how,
                                       report.what, report.event, text};
    }
    feed_.publishHost(hostView(host_));
    return code;
}

}  // namespace vorn::panelhost
