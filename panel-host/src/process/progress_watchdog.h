// A watch on each step of a session that runs in a child process: when one
// call of the host into the panel (with what it causes) keeps the panel busy
// longer than allowed, the panel has hung, and the watchdog ends the process
// so that the parent can report it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn::panelhost {

class StepWatchdog {
  public:
    // `onHang` runs on the watchdog's own thread and must end the process.
    // With 0 seconds the watchdog never fires and starts no thread.
    StepWatchdog(int seconds, std::function<void()> onHang);
    ~StepWatchdog();
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

    int seconds() const noexcept { return seconds_; }
    // A step begins: it must end within the time allowed.
    void arm();
    void disarm();

  private:
    void watch();

    int seconds_;
    std::function<void()> onHang_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

}  // namespace vorn::panelhost
