// The host's side of serve: it hands the pages' events on to the panel's
// process one at a time, follows what the process tells, and watches it: a
// panel that makes no progress for the time allowed has hung (the process
// times the panel's own time, and is ended here should it fall silent, or
// stand stopped from outside that long, while it works for an event), a
// stop waits for the step the panel is busy with, and the process ending on
// its own is reported, on the page
// and in the terminal. After such an end a page may start the panel again,
// in a new process, until the host is asked to stop. The page's session,
// as the process records it, is kept for the pages and written to the
// --record file.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "process/child_report.h"
#include "serve/listen_address.h"
#include "serve/live_feed.h"
#include "serve/page_server.h"
#include "serve/panel_process.h"
#include "serve/panel_view.h"
#include "serve/serve.h"

namespace vorn::panelhost {

// A pipe whose reading end wakes a poll.
class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    int descriptor() const noexcept { return ends_[0]; }
    void wake() const;
    void drain() const;

  private:
    int ends_[2] = {-1, -1};
};

class ServingHost {
  public:
    using Clock = std::chrono::steady_clock;

    ServingHost(const ServeOptions& options, const ListenAddress& address, LiveFeed& feed,
                PageServer& server, PanelProcess& panel)
        : options_(options), address_(address), feed_(feed), server_(server), panel_(panel) {}

    // Runs until the panel's process has ended and is not to be started
    // again; gives the exit code, a failure if the panel failed in any of
    // its processes.
    int run();

  private:
    int followThePanel();
    bool awaitARestart();
    bool startAgain();
    void freshPanel();
    bool keepRecord();
    bool busy() const noexcept { return stepSince_.has_value() || eventSent_; }
    int millisecondsToNextLook() const;
    void take(const Record& record);
    void lookAtStops(Clock::time_point now);
    void lookAtTheStep(Clock::time_point now);
    void handOnAnEvent();
    int finish();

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
    bool serving_ = false;
    bool eventSent_ = false;  // and its step not yet begun
    std::optional<Clock::time_point> stepSince_;
    std::string stepWhat_;
    int stopsSeen_ = 0;
    bool stopSent_ = false;
    std::optional<Clock::time_point> interruptAt_;
    bool interrupted_ = false;
    std::optional<int> hungAfter_;
    std::optional<Clock::duration> stoppedFor_;   // ended, stopped from outside so long
    Clock::time_point lastHeard_ = Clock::now();  // the process last told anything
    ChildReport report_;                          // what the panel's process told
};

}  // namespace vorn::panelhost
