// The threads that feed the streams of server-sent events, one for each
// stream the server lets follow the panel: each waits on the live feed for
// what is new for its page, which the threads of the connections must never
// do, and hands each part to its connection to write. A thread that has
// finished is joined when the next one starts, and every one at the end.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vorn::panelhost {

class StreamThreads {
  public:
    StreamThreads() = default;
    ~StreamThreads();
    StreamThreads(const StreamThreads&) = delete;
    StreamThreads& operator=(const StreamThreads&) = delete;

    // Runs `body` on a thread of its own; false, with nothing run, once
    // joinAll has begun.
    bool start(std::function<void()> body);
    // Joins every thread; none starts after.
    void joinAll();

  private:
    struct Running {
        std::thread thread;
        bool done = false;
    };

    std::mutex mutex_;
    std::list<Running> running_;
    bool closed_ = false;
};

}  // namespace vorn::panelhost
