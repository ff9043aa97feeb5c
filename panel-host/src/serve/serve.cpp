#include "serve/serve.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "exit_codes.h"
#include "host/facility.h"
#include "host/trace.h"
#include "process/child_ending.h"
#include "serve/listen_address.h"
#include "serve/live_feed.h"
#include "serve/page_server.h"
#include "serve/panel_process.h"
#include "serve/panel_view.h"
#include "serve/serve_child.h"

namespace vorn::panelhost {

namespace {

using Clock = std::chrono::steady_clock;

// A busy panel is shown as busy once its step has lasted this long.
constexpr auto kShownBusy = std::chrono::milliseconds(250);
// At a stop, a panel busy with an event gets this long to finish it before
// it is interrupted; at a second stop, a teardown gets this long.
constexpr auto kBusyGrace = std::chrono::seconds(1);
constexpr auto kSecondStopGrace = std::chrono::milliseconds(250);

// SIGINT and SIGTERM, blocked in this thread and in every thread it starts
// after, are taken by a thread of their own, which asks the host to stop.
class StopSignals {
  public:
    explicit StopSignals(LiveFeed& feed) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGUSR1);  // wakes the thread to end it
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        thread_ = std::thread([this, &feed] { wait(feed); });
    }
    ~StopSignals() {
        finished_ = true;
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void wait(LiveFeed& feed) {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) {
                if (finished_) {
                    return;
                }
                continue;
            }
            feed.requestStop();
        }
    }

    sigset_t signals_;
    sigset_t before_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// A pipe whose reading end wakes a poll.
class Wakeup {
  public:
    Wakeup() {
        if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~Wakeup() {
        for (const int end : ends_) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    int descriptor() const noexcept { return ends_[0]; }
    void wake() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(ends_[1], &byte, 1);
    }
    void drain() const {
        char bytes[64];
        while (::read(ends_[0], bytes, sizeof bytes) > 0) {
        }
    }

  private:
    int ends_[2] = {-1, -1};
};

std::optional<TraceKind> traceKindNamed(const std::string& name) {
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
    std::fflush(stdout);
}

// The host's side of serve: it hands the pages' events on to the panel's
// process one at a time, follows what the process tells, and watches it: a
// step past the time allowed has hung, a stop waits for the step the panel
// is busy with, and the process ending on its own is reported.
class ServingHost {
  public:
    ServingHost(const ServeOptions& options, const ListenAddress& address, LiveFeed& feed,
                PageServer& server, PanelProcess& panel)
        : options_(options), address_(address), feed_(feed), server_(server), panel_(panel) {}

    // Runs until the panel's process has ended; gives the exit code.
    int run() {
        feed_.setWaker([this] { wakeup_.wake(); });
        LiveReader reader(panel_.feedDescriptor());
        for (;;) {
            pollfd polled[2] = {{panel_.feedDescriptor(), POLLIN, 0},
                                {wakeup_.descriptor(), POLLIN, 0}};
            ::poll(polled, 2, millisecondsToNextLook());
            wakeup_.drain();
            if (polled[0].revents != 0) {
                if (!reader.readSome()) {
                    break;
                }
                while (std::optional<LiveRecord> record = reader.next()) {
                    take(*record);
                }
            }
            const Clock::time_point now = Clock::now();
            lookAtStops(now);
            lookAtTheStep(now);
            handOnAnEvent();
        }
        feed_.setWaker(nullptr);
        return finish();
    }

  private:
    bool busy() const noexcept { return stepSince_.has_value() || eventSent_; }

    int millisecondsToNextLook() const {
        std::optional<Clock::time_point> next = interruptAt_;
        const auto earlier = [&next](Clock::time_point when) {
            next = next ? std::min(*next, when) : when;
        };
        if (stepSince_) {
            if (!host_.busy) {
                earlier(*stepSince_ + kShownBusy);
            }
            if (options_.timeoutSeconds > 0) {
                earlier(*stepSince_ + std::chrono::seconds(options_.timeoutSeconds));
            }
        }
        if (!next) {
            return -1;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60 * 1000));
    }

    void take(const LiveRecord& record) {
        switch (record.kind) {
            case LiveRecord::Kind::ready:
                ready_ = true;
                feed_.publishHost(hostView(host_));
                server_.start();
                tellWhereServed(address_, server_, !options_.withoutKey);
                break;
            case LiveRecord::Kind::busy:
                stepSince_ = Clock::now();
                stepWhat_ = record.where.text() + ": " + record.text;
                eventSent_ = false;
                break;
            case LiveRecord::Kind::line:
                feed_.addLine(traceKindNamed(record.name).value_or(TraceKind::info), record.text);
                break;
            case LiveRecord::Kind::view:
                panelView_ = record.text;
                alive_ = record.name == "alive";
                break;
            case LiveRecord::Kind::outline:
                feed_.publish(panelView_, outlineOfFields(record.outline), alive_);
                break;
            case LiveRecord::Kind::idle:
                stepSince_.reset();
                if (host_.busy) {
                    host_.busy.reset();
                    feed_.publishHost(hostView(host_));
                }
                break;
            case LiveRecord::Kind::event:
            case LiveRecord::Kind::stop:
                break;
        }
    }

    // The first stop hands the panel its teardown once it is not busy, or
    // interrupts it when it stays busy; a second one cuts a teardown short
    // (once the teardown is over, it changes nothing).
    void lookAtStops(Clock::time_point now) {
        const int stops = feed_.stopsRequested();
        if (stops > stopsSeen_) {
            if (stopsSeen_ == 0) {
                host_.state = HostView::State::stopping;
                feed_.publishHost(hostView(host_));
                if (busy() || !ready_) {
                    interruptAt_ = now + kBusyGrace;
                }
            }
            if (stops > 1) {
                interruptAt_ =
                    std::min(interruptAt_.value_or(now + kSecondStopGrace), now + kSecondStopGrace);
            }
            stopsSeen_ = stops;
        }
        if (stops > 0 && !stopSent_ && ready_ && !busy()) {
            panel_.stop();
            stopSent_ = true;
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
    void lookAtTheStep(Clock::time_point now) {
        if (!stepSince_ || hungAfter_) {
            return;
        }
        if (options_.timeoutSeconds > 0 &&
            now - *stepSince_ >= std::chrono::seconds(options_.timeoutSeconds)) {
            panel_.kill();
            hungAfter_ = options_.timeoutSeconds;
            return;
        }
        if (!host_.busy && now - *stepSince_ >= kShownBusy) {
            host_.busy = stepWhat_;
            feed_.publishHost(hostView(host_));
        }
    }

    void handOnAnEvent() {
        if (!ready_ || busy() || stopsSeen_ > 0) {
            return;
        }
        if (std::optional<PageForm> event = feed_.takeEvent()) {
            eventSent_ = panel_.send(*event);
        }
    }

    // How the panel's process ended, told on the page and in the terminal
    // where it was not the end of its session; the exit code.
    int finish() {
        const ChildResult result = panel_.wait();
        ChildReport report = panel_.report();
        host_.state = HostView::State::stopped;
        host_.busy.reset();
        int code = kExitFailed;
        if (!interrupted_ && !hungAfter_ && result.kind == ChildResult::Kind::exited &&
            report.exitCode && *report.exitCode == result.exitCode) {
            code = result.exitCode;
        } else {
            report.hungAfter = hungAfter_;
            const ChildEnding ending = childEnding(result, report, interrupted_);
            Trace trace(stdout, TraceStyle::full);
            trace.setTap(
                [this](TraceKind kind, const std::string& line) { feed_.addLine(kind, line); });
            const std::string text = endingReport(ending, report);
            trace.writeText(TraceKind::failure, text);
            trace.writeText(TraceKind::info, endedEarlyLine(ending));
            host_.ended =
                HostView::Ending{ending.word, endingPlace(report).text() + ": " + ending.how,
                                 report.what, report.event, text};
        }
        feed_.publishHost(hostView(host_));
        return code;
    }

    const ServeOptions& options_;
    const ListenAddress& address_;
    LiveFeed& feed_;
    PageServer& server_;
    PanelProcess& panel_;
    Wakeup wakeup_;
    HostView host_;
    std::string panelView_ = "{}";
    bool alive_ = false;
    bool ready_ = false;
    bool eventSent_ = false;  // and its step not yet begun
    std::optional<Clock::time_point> stepSince_;
    std::string stepWhat_;
    int stopsSeen_ = 0;
    bool stopSent_ = false;
    std::optional<Clock::time_point> interruptAt_;
    bool interrupted_ = false;
    std::optional<int> hungAfter_;
};

int serveInParent(const ServeOptions& options) {
    const ListenReading listen = readListenAddress(options.listen);
    if (!listen.error.empty()) {
        std::fprintf(stderr, "panel-host: --listen %s: %s\n", options.listen.c_str(),
                     listen.error.c_str());
        return kExitWrongInput;
    }
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    signal(SIGPIPE, SIG_IGN);  // a page or a process that goes away is no reason to stop
    LiveFeed feed;
    StopSignals signals(feed);
    PageServer server(feed, listen.address,
                      PageSecrets{freshSecret(), options.withoutKey ? "" : freshSecret()});
    std::string error;
    if (!server.bind(error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        return kExitWrongInput;
    }
    PanelProcess panel;
    if (!panel.start(options, error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        return kExitFailed;
    }
    ServingHost host(options, listen.address, feed, server, panel);
    const int code = host.run();
    feed.close();
    server.stop();
    return code;
}

}  // namespace

int runServe(const ServeOptions& options) {
    return options.childReport.empty() ? serveInParent(options) : serveInChild(options);
}

}  // namespace vorn::panelhost
