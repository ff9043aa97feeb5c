/*
 * Runs one thread that looks at the count of panel calls about ten times a second and calls
 * onHang_ once an armed watch has seen it stand still for seconds_. arm(), disarm() and the
 * destructor reach that thread through fields guarded by mutex_. The destructor wakes and joins
 * it, so neither callback runs afterwards.
 */
#include "process/progress_watchdog.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

#include "kit/panel_call.h"

namespace vorn::panelhost {

namespace {

// How often the watchdog looks, and how often it beats.
constexpr std::chrono::milliseconds kLook{100};
constexpr std::chrono::seconds kBeat{1};

}  // namespace

ProgressWatchdog::ProgressWatchdog(int seconds, std::function<void()> onHang,
                                   std::function<void()> onBeat)
    : seconds_(seconds), onHang_(std::move(onHang)), onBeat_(std::move(onBeat)) {
    if (seconds_ <= 0 && !onBeat_) {
        return;
    }
#if !defined(_WIN32)
    // The thread takes no signal: Ctrl-C must reach the thread that reads
    // the prompt's keys.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so everything is blocked just for the creation and
    // the old mask is put back after.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread(&ProgressWatchdog::watch, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#else
    thread_ = std::thread(&ProgressWatchdog::watch, this);
#endif
}

ProgressWatchdog::~ProgressWatchdog() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
}

void ProgressWatchdog::arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    // Count and time start afresh, so time spent disarmed is not taken for a hang.
    progress_ = kit::panelCallProgress();
    since_ = std::chrono::steady_clock::now();
}

void ProgressWatchdog::disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
}

void ProgressWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto nextBeat = std::chrono::steady_clock::now() + kBeat;
    while (!stopping_) {
        changed_.wait_for(lock, kLook);
        if (stopping_) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (armed_ && seconds_ > 0) {
            const std::uint64_t progress = kit::panelCallProgress();
            if (progress != progress_) {
                progress_ = progress;
                since_ = now;
            } else if (now - since_ >= std::chrono::seconds(seconds_)) {
                onHang_();
            }
        }
        if (onBeat_ && now >= nextBeat) {
            nextBeat = now + kBeat;
            // Unlocked so that arm(), disarm() and the destructor need not wait for a slow beat to
            // set their fields.
            lock.unlock();
            onBeat_();
            lock.lock();
        }
    }
}

}  // namespace vorn::panelhost
