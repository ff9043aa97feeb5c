/*
 * Keeps one mutex-guarded state between the thread that drives the panel and the threads that
 * serve pages. Output goes one way: addLine, publish and publishHost change the lines or the views
 * and notify feedChanged_, on which waitForUpdate sleeps. Requests go the other way: queue,
 * requestRestart and requestStop note a wish and then call wake, and the host collects it through
 * takeEvent, takeRestart and stopsRequested. Readers bring their own position, a line number and a
 * view version, so the feed holds nothing per page.
 */
#include "serve/live_feed.h"

#include <algorithm>
#include <utility>

namespace vorn::panelhost {

void LiveFeed::addLine(TraceKind kind, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Numbers run without gaps and lines leave only at the front, so lines_ holds the latest
        // lines_.size() numbers; updateSince relies on this to turn a number into an index.
        lines_.push_back(FeedLine{linesWritten_++, kind, text});
        if (lines_.size() > kBacklogLimit) {
            lines_.pop_front();
        }
    }
    feedChanged_.notify_all();
}

void LiveFeed::publish(std::string panelView, PanelOutline outline, bool alive) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        panelView_ = std::move(panelView);
        outline_ = std::move(outline);
        alive_ = alive;
        ++viewVersion_;
    }
    feedChanged_.notify_all();
}

void LiveFeed::publishHost(std::string hostView) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hostView_ = std::move(hostView);
        ++viewVersion_;
    }
    feedChanged_.notify_all();
}

std::optional<HostEvent> LiveFeed::takeEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) {
        return std::nullopt;
    }
    HostEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

int LiveFeed::stopsRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}

void LiveFeed::setWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(mutex_);
    waker_ = std::move(waker);
}

// Copies the waker under the lock and calls the copy after releasing it: mutex_ is not recursive,
// so a waker that calls back into the feed would otherwise deadlock. Callers must have let go of
// the lock too.
void LiveFeed::wake() {
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waker = waker_;
    }
    if (waker) {
        waker();
    }
}

void LiveFeed::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stops_;
    }
    wake();
}

void LiveFeed::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    feedChanged_.notify_all();
}

void LiveFeed::beginRecord(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_ = Record{std::move(name), std::string()};
}

void LiveFeed::addRecord(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.text += text;
}

LiveFeed::Record LiveFeed::record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

void LiveFeed::offerRestart(bool offered) {
    std::lock_guard<std::mutex> lock(mutex_);
    restartOffered_ = offered;
    // Cleared whether the offer opens or ends, so a wish made under one offer is not taken under
    // the next.
    restartAsked_ = false;
}

bool LiveFeed::takeRestart() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(restartAsked_, false);
}

bool LiveFeed::requestRestart() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!restartOffered_ || stops_ > 0) {
            return false;
        }
        restartAsked_ = true;
    }
    wake();
    return true;
}

LiveFeed::Queued LiveFeed::queue(HostEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested before the length, so a full queue of an ended panel answers gone, not full.
        if (!alive_ || stops_ > 0) {
            return Queued::gone;
        }
        if (events_.size() >= kQueueLimit) {
            return Queued::full;
        }
        events_.push_back(std::move(event));
    }
    wake();
    return Queued::queued;
}

std::string LiveFeed::viewLocked() const {
    return "{\"host\":" + hostView_ + ",\"panel\":" + panelView_ + "}";
}

std::string LiveFeed::view() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return viewLocked();
}

PanelOutline LiveFeed::outline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outline_;
}

LiveFeed::Update LiveFeed::updateSince(std::uint64_t nextLine, std::uint64_t viewVersion) const {
    Update update;
    // A number past the count is brought down to it; otherwise the offset below would run beyond
    // the end of lines_.
    nextLine = std::min(nextLine, linesWritten_);
    const std::uint64_t firstKept = linesWritten_ - lines_.size();
    if (nextLine < firstKept) {
        update.skipped = firstKept - nextLine;
        nextLine = firstKept;
    }
    for (auto line = lines_.begin() + static_cast<std::ptrdiff_t>(nextLine - firstKept);
         line != lines_.end(); ++line) {
        update.lines.push_back(*line);
    }
    update.nextLine = linesWritten_;
    if (viewVersion != viewVersion_) {
        update.view = viewLocked();
    }
    update.viewVersion = viewVersion_;
    update.closed = closed_;
    return update;
}

LiveFeed::Update LiveFeed::waitForUpdate(std::uint64_t nextLine, std::uint64_t viewVersion,
                                         Clock::duration timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first sleep, so a change made between two calls is not
    // missed. The lock is held again afterwards, as updateSince needs; after a plain timeout the
    // update has no lines and no view.
    feedChanged_.wait_for(lock, timeout, [&] {
        return closed_ || nextLine != linesWritten_ || viewVersion != viewVersion_;
    });
    return updateSince(nextLine, viewVersion);
}

}  // namespace vorn::panelhost
