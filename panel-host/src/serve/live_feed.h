// What the thread that calls the panel and the threads that serve the pages
// share, under one lock: the events the pages queued, oldest first; the
// trace lines written so far (the latest of them, for a page opened later);
// and the view of the panel after the last event. The panel's thread alone
// calls the panel; the serving threads only queue events and read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/trace.h"
#include "serve/page_event.h"

namespace vorn::panelhost {

struct FeedLine {
    std::uint64_t number = 0;  // counts from 0, one for each line written
    TraceKind kind = TraceKind::info;
    std::string text;  // as the text trace marks it
};

class LiveFeed {
  public:
    using Clock = std::chrono::steady_clock;

    // Events waiting beyond this are refused: a page cannot make the host
    // hold an endless queue.
    static constexpr std::size_t kQueueLimit = 256;
    // Lines kept for a page that opens later.
    static constexpr std::size_t kBacklogLimit = 5000;

    // The panel's thread.
    void addLine(TraceKind kind, const std::string& text);
    void publish(std::string view, PanelOutline outline, bool alive);
    // Waits until an event is queued, `until` passes or a stop is asked for;
    // the event, if one came.
    std::optional<PageEvent> nextEvent(std::optional<Clock::time_point> until);
    bool stopRequested() const;
    // Ends every wait of the serving threads, for good.
    void close();

    // Any thread (the one that takes the stop signals): the host is to
    // destroy the panel and stop.
    void requestStop();

    // The serving threads.
    enum class Queued { queued, full, gone };
    Queued queue(PageEvent event);
    std::string view() const;
    PanelOutline outline() const;

    // What a page has not seen yet: the lines from `nextLine` on (those past
    // the backlog are counted in `skipped`) and the view if it changed since
    // `viewVersion`. Waits up to `timeout` for anything new.
    struct Update {
        std::vector<FeedLine> lines;
        std::uint64_t skipped = 0;
        std::optional<std::string> view;
        std::uint64_t viewVersion = 0;
        std::uint64_t nextLine = 0;
        bool closed = false;
    };
    Update waitForUpdate(std::uint64_t nextLine, std::uint64_t viewVersion,
                         Clock::duration timeout) const;

  private:
    Update updateSince(std::uint64_t nextLine, std::uint64_t viewVersion) const;

    mutable std::mutex mutex_;
    std::condition_variable eventsChanged_;
    mutable std::condition_variable feedChanged_;
    std::deque<PageEvent> events_;
    std::deque<FeedLine> lines_;
    std::uint64_t linesWritten_ = 0;
    std::string view_ = "{}";
    std::uint64_t viewVersion_ = 0;
    PanelOutline outline_;
    bool alive_ = false;
    bool stop_ = false;
    bool closed_ = false;
};

}  // namespace vorn::panelhost
