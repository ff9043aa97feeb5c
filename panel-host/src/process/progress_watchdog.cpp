#include "run/step_watchdog.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace vorn::panelhost {

StepWatchdog::StepWatchdog(int seconds, std::function<void()> onHang)
    : seconds_(seconds), onHang_(std::move(onHang)) {
    if (seconds_ <= 0) {
        return;
    }
#if !defined(_WIN32)
    // The thread takes no signal: Ctrl-C must reach the thread that reads
    // the prompt's keys.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread(&StepWatchdog::watch, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#else
    thread_ = std::thread(&StepWatchdog::watch, this);
#endif
}

StepWatchdog::~StepWatchdog() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
}

void StepWatchdog::arm() {
    if (seconds_ <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    }
    changed_.notify_one();
}

void StepWatchdog::disarm() {
    if (seconds_ <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
}

void StepWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = deadline_;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ &&
            deadline_ == deadline) {
            onHang_();
        }
    }
}

}  // namespace vorn::panelhost
