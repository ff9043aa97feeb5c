// A watch on the panel in a child process: while it is armed, a panel that
// makes no progress for the time allowed has hung, and the watchdog ends the
// process so that the parent can report it. Only the panel's time counts:
// the time inside a call into it in which no call into it begins or ends
// (kit::panelCallProgress), never the host's own work between its calls
// (reading a facility, building a page's view), nor a time in which the
// process did not run (stopped, or the machine asleep). A panel that is slow
// but returns from its calls never counts as hung, however long the whole
// takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn::panelhost {

class ProgressWatchdog {
  public:
    // What counts as the panel's time while the watchdog is armed.
    enum class Counting {
        panelCalls,  // the time inside a call into the panel
        everything,  // all of it: the panel's code runs throughout (its
                     // library's constructors, as the library loads)
    };

    // `onHang` runs on the watchdog's own thread and must end the process;
    // `onBeat`, where given, runs there about once a second while the
    // watchdog lives. With 0 seconds the watchdog never fires, and without
    // a beat it then starts no thread.
    ProgressWatchdog(int seconds, std::function<void()> onHang,
                     std::function<void()> onBeat = nullptr);
    ~ProgressWatchdog();
    ProgressWatchdog(const ProgressWatchdog&) = delete;
    ProgressWatchdog& operator=(const ProgressWatchdog&) = delete;

    int seconds() const noexcept { return seconds_; }
    // The panel must make progress from now on, until disarm().
    void arm(Counting counting = Counting::panelCalls);
    void disarm();

    // Armed while it lives.
    class Armed {
      public:
        Armed(ProgressWatchdog& watchdog, Counting counting) : watchdog_(watchdog) {
            watchdog_.arm(counting);
        }
        ~Armed() { watchdog_.disarm(); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

      private:
        ProgressWatchdog& watchdog_;
    };

  private:
    using Clock = std::chrono::steady_clock;
    void watch();
    void look(Clock::duration passed);

    int seconds_;
    std::function<void()> onHang_;
    std::function<void()> onBeat_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    Counting counting_ = Counting::panelCalls;
    std::uint64_t progress_ = 0;
    Clock::duration busy_{};  // the panel's time since its last progress
    std::thread thread_;
};

}  // namespace vorn::panelhost
