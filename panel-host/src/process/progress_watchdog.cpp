#include "process/progress_watchdog.h"

#include <algorithm>

#if !defined(_WIN32)
#include <signal.h>
#endif

#include "kit/panel_call.h"

namespace vorn::panelhost {

namespace {

// How often the watchdog looks, and how often it beats.
constexpr std::chrono::milliseconds kLook{100};
constexpr std::chrono::seconds kBeat{1};
// The most time one look counts: a look that comes later than this after
// the last one finds a process that did not run meanwhile.
constexpr std::chrono::seconds kMostCounted{1};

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

void ProgressWatchdog::arm(Counting counting) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    counting_ = counting;
    progress_ = kit::panelCallProgress();
    busy_ = Clock::duration::zero();
}

void ProgressWatchdog::disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
}

void ProgressWatchdog::look(Clock::duration passed) {
    if (!armed_ || seconds_ <= 0) {
        return;
    }
    const std::uint64_t progress = kit::panelCallProgress();
    if (progress != progress_) {
        progress_ = progress;
        busy_ = Clock::duration::zero();
        return;
    }
    // An odd count: a call into the panel has begun and not ended.
    const bool inPanel = counting_ == Counting::everything || progress % 2 == 1;
    if (!inPanel) {
        return;
    }
    busy_ += std::min<Clock::duration>(passed, kMostCounted);
    if (busy_ >= std::chrono::seconds(seconds_)) {
        onHang_();
    }
}

void ProgressWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto last = Clock::now();
    auto nextBeat = last + kBeat;
    while (!stopping_) {
        changed_.wait_for(lock, kLook);
        if (stopping_) {
            break;
        }
        const auto now = Clock::now();
        look(now - last);
        last = now;
        if (onBeat_ && now >= nextBeat) {
            nextBeat = now + kBeat;
            lock.unlock();
            onBeat_();
            lock.lock();
        }
    }
}

}  // namespace vorn::panelhost
