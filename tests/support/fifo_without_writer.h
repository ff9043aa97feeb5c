// A FIFO that no one writes to, for the tests that a reader refuses one at
// once (not on Windows, which has none). A reader that waited on it instead
// would wait for ever: returnsAtOnce() gives it the test's time limit, and
// past it opens the FIFO for writing and closes it again, so that the
// reader sees its end and comes back, and the test fails rather than hangs.
#pragma once

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "time_limits.h"

namespace vorn::test {

class FifoWithoutWriter {
  public:
    explicit FifoWithoutWriter(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
    }
    ~FifoWithoutWriter() {
        if (made_) {
            unlink(path_.c_str());
        }
    }
    FifoWithoutWriter(const FifoWithoutWriter&) = delete;
    FifoWithoutWriter& operator=(const FifoWithoutWriter&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

    // Whether `read` came back within the time limit.
    bool returnsAtOnce(const std::function<void()>& read) const {
        std::promise<void> back;
        std::future<void> came = back.get_future();
        std::thread reader([&] {
            read();
            back.set_value();
        });
        const bool inTime =
            came.wait_for(scaled(std::chrono::seconds(10))) == std::future_status::ready;
        while (came.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                close(writer);
            }
        }
        reader.join();
        return inTime;
    }

  private:
    std::string path_;
    bool made_ = false;
};

}  // namespace vorn::test

#endif
