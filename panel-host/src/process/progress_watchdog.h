// A watch on the panel in a child process: while it is armed, a panel that
// makes no progress for the time allowed (no call into it begins or ends:
// kit::panelCallProgress) has hung, and the watchdog ends the process so
// that the parent can report it. A panel that is slow but returns from its
// calls never counts as hung, however long the whole takes.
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
    void arm();
    void disarm();

  private:
    void watch();

    int seconds_;
    std::function<void()> onHang_;
    std::function<void()> onBeat_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    std::uint64_t progress_ = 0;
    std::chrono::steady_clock::time_point since_;
    std::thread thread_;
};

}  // namespace vorn::panelhost
