// The connections of the page's server. One thread receives the requests of
// every connection at once, each whole (its head, then its body) within the
// limits of serve/request_frame.h; only a request received whole goes to a
// serving thread, and after its answer the connection comes back for its
// next request. So a connection that is slow, idle or never finishes holds
// no serving thread, and every connection is bounded: a request has a
// deadline, an idle connection a limit, and when too many wait, the one
// that has waited longest is closed.
#pragma once

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vorn::panelhost {

class PageConnections {
  public:
    using Clock = std::chrono::steady_clock;

    // Connections that wait for a whole request, and requests that wait for
    // a serving thread.
    static constexpr std::size_t kWaitingLimit = 64;
    // A connection sends the first byte of a request within this, and the
    // whole request within the deadline after it.
    static constexpr auto kIdleLimit = std::chrono::seconds(5);
    static constexpr auto kRequestDeadline = std::chrono::seconds(10);
    // One write to a page that does not read ends after this.
    static constexpr auto kWriteLimit = std::chrono::seconds(5);
    // Requests one connection carries.
    static constexpr std::size_t kRequestsPerConnection = 100;

    // Answers the request that `stream` holds whole (`last`: the
    // connection's last); false, or `closed` set, when the connection is to
    // close after it.
    using Serve = std::function<bool(httplib::Stream& stream, bool last, bool& closed)>;

    PageConnections(std::size_t servingThreads, Serve serve);
    ~PageConnections();
    PageConnections(const PageConnections&) = delete;
    PageConnections& operator=(const PageConnections&) = delete;

    // Takes a connection the server accepted.
    void admit(int socket);
    // Closes every connection: those that wait at once, and those being
    // served once their writes end, which they do now.
    void stop();

    struct Connection;

  private:
    void receive();
    void serveRequests();
    // Queues a request received whole; gives it back when too many wait.
    std::unique_ptr<Connection> toServing(std::unique_ptr<Connection> connection);
    void readmit(std::unique_ptr<Connection> connection);

    Serve serve_;
    std::mutex mutex_;
    std::condition_variable requestsWaiting_;
    std::deque<std::unique_ptr<Connection>> arriving_;  // for the receiving thread
    std::deque<std::unique_ptr<Connection>> requests_;  // for the serving threads
    std::set<int> serving_;                             // sockets being served
    bool stopping_ = false;
    int wake_[2] = {-1, -1};  // a pipe that wakes the receiving thread
    std::thread receiver_;
    std::vector<std::thread> servers_;
};

// While it lives, threads started take no signal: those are for the thread
// that waits for them.
class SignalsBlocked {
  public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

// cpp-httplib's server, whose accepted connections go to PageConnections.
class ReceivingServer : public httplib::Server {
  public:
    explicit ReceivingServer(std::size_t servingThreads);
    // Stops serving and ends every connection.
    void stopAll();

  private:
    bool process_and_close_socket(socket_t socket) override;

    PageConnections connections_;
};

}  // namespace vorn::panelhost
