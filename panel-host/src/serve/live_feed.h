// What the host's thread (the one that talks to the panel's process) and
// the threads that serve the pages share, under one lock: the host events
// the pages queued, each read from its form, oldest first; the trace lines
// written so far (the latest of them, for a page opened later); the view of
// the panel after the last event, and of the host; the page's session as a
// script, as far as it has come; and a page's wish to start the panel again.
// The host's thread alone hands events on to the panel; the serving threads
// only queue events, ask for a start, and read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host_event.h"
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

    // The host's thread. `alive`: the panel lives and takes events.
    void addLine(TraceKind kind, const std::string& text);
    void publish(std::string panelView, PanelOutline outline, bool alive);
    void publishHost(std::string hostView);
    // The oldest event queued, if there is one.
    std::optional<HostEvent> takeEvent();
    // How many times a stop was asked for.
    int stopsRequested() const;
    // Ends every wait of the serving threads, for good.
    void close();
    // The session's record begins anew, as the file `name` (the page saves
    // it under that name); more of it, as the panel's process wrote it.
    void beginRecord(std::string name);
    void addRecord(const std::string& text);
    // Whether a page may start the panel again now (its process has ended);
    // whether one asked since it may, which the host takes.
    void offerRestart(bool offered);
    bool takeRestart();
    // Called, outside the lock, whenever an event is queued or a stop asked
    // for: it wakes the host's thread.
    void setWaker(std::function<void()> waker);

    // Any thread (the one that takes the stop signals): the host is to
    // destroy the panel and stop; from the first on, events are refused.
    void requestStop();

    // The serving threads.
    enum class Queued { queued, full, gone };
    Queued queue(HostEvent event);
    // A page asks to start the panel again; false where it may not now.
    bool requestRestart();
    struct Record {
        std::string name;
        std::string text;
    };
    Record record() const;
    // The host and the panel, as a state message gives them.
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
    std::string viewLocked() const;
    void wake();

    mutable std::mutex mutex_;
    mutable std::condition_variable feedChanged_;
    std::deque<HostEvent> events_;
    std::deque<FeedLine> lines_;
    std::uint64_t linesWritten_ = 0;
    std::string panelView_ = "{}";
    std::string hostView_ = "{}";
    std::uint64_t viewVersion_ = 0;
    PanelOutline outline_;
    bool alive_ = false;
    int stops_ = 0;
    bool closed_ = false;
    Record record_;
    bool restartOffered_ = false;
    bool restartAsked_ = false;
    std::function<void()> waker_;
};

}  // namespace vorn::panelhost
