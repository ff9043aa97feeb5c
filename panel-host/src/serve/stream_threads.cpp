/*
 * Keeps the running threads in a list under one lock: start() sweeps out the finished ones and
 * adds an entry, joinAll() closes the list and takes what is left, and both join after the lock is
 * released.
 */
#include "serve/stream_threads.h"

#include <iterator>
#include <utility>

namespace vorn::panelhost {

StreamThreads::~StreamThreads() {
    joinAll();
}

bool StreamThreads::start(std::function<void()> body) {
    std::list<Running> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return false;
        }
        for (auto running = running_.begin(); running != running_.end();) {
            const auto next = std::next(running);
            if (running->done) {
                finished.splice(finished.end(), running_, running);
            }
            running = next;
        }
        const auto entry = running_.emplace(running_.end());
        // The thread marks itself done under the lock, so not before it is
        // in its entry.
        entry->thread = std::thread([this, entry, body = std::move(body)] {
            body();
            std::lock_guard<std::mutex> done(mutex_);
            entry->done = true;
        });
    }
    for (Running& running : finished) {
        running.thread.join();
    }
    return true;
}

void StreamThreads::joinAll() {
    std::list<Running> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Splicing moves the nodes themselves, so the entry a running thread still refers to stays
        // valid. Joining under the lock would deadlock, as each thread takes it to set done.
        all.splice(all.end(), running_);
    }
    for (Running& running : all) {
        running.thread.join();
    }
}

}  // namespace vorn::panelhost
