/*
 * Receives requests on one thread and answers them on several others, so that a page slow in
 * sending holds up no serving thread. A connection is passed on by unique_ptr: admit() puts it in
 * arriving_, receive() polls and reads it, toServing() queues it once a request is whole, and
 * serveRequests() answers it and gives it back through readmit(). mutex_ guards the two queues,
 * serving_ and stopping_, while a byte in the wake_ pipe interrupts the receiver's poll. Refused
 * connections stay with the receiver for a moment before they close.
 */
#include "serve/page_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "serve/request_frame.h"
#include "text/json.h"

namespace vorn::panelhost {

// Owns its socket: destroying the object closes it, so dropping the pointer anywhere ends the
// connection. It cannot be copied, since two owners would close the same descriptor twice. One
// thread at a time holds it, and so its fields need no lock.
struct PageConnections::Connection {
    int socket = -1;
    std::string received;  // what it sent and was not yet served
    Clock::time_point waitingSince;
    Clock::time_point deadline;  // for the idle limit, then for the request
    bool started = false;        // a byte of the request waited for has come
    bool peerDone = false;       // the page sends nothing more
    std::size_t served = 0;

    explicit Connection(int socket) : socket(socket) {}
    ~Connection() {
        if (socket >= 0) {
            ::close(socket);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // It waits for its next request from `now`; a byte already there starts
    // it.
    void awaitRequest(Clock::time_point now) {
        waitingSince = now;
        started = !received.empty();
        // Bytes left over from the last read already belong to the next request, so its stricter
        // clock starts at once instead of the idle limit.
        deadline = now + (started ? Clock::duration(kRequestDeadline) : kIdleLimit);
    }
};

namespace {

using Connection = PageConnections::Connection;
using Clock = PageConnections::Clock;

// What is kept of what a connection sent: one request at its limits.
constexpr std::size_t kReceivedLimit = kHeadLimit + kBodyLimit;

// A status without a case here goes out with the text of 503, so a new kind of refusal needs its
// own case.
const char* statusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// How long a refused connection is read on, so that its answer is not lost
// to what the page still sends, and how many are.
constexpr auto kLinger = std::chrono::seconds(2);

// Connections that were refused: each answered and shut for writing, read
// on for a moment, then closed.
struct Closing {
    std::unique_ptr<Connection> connection;
    Clock::time_point until;
};
using ClosingList = std::vector<Closing>;

// Answers a request that is refused before it is served (what the socket
// takes at once, without a wait), and closes it.
void refuseAndClose(std::unique_ptr<Connection> connection, int status, const std::string& reason,
                    ClosingList& closing) {
    const std::string body = "{\"error\":" + jsonString(reason) + "}";
    // Runs on the receiving thread, where a wait would hold up the other connections; hence one
    // send that does not block. Only the writing side is shut afterwards, because closing a socket
    // with unread input can make TCP reset the connection and discard the answer on its way.
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n"
        "Cache-Control: no-store\r\n\r\n" +
        body;
    ::send(connection->socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(connection->socket, SHUT_WR);
    // Entries are appended in order of time, so the first has lingered longest. It is closed early
    // to keep the number of open sockets bounded.
    if (closing.size() >= PageConnections::kWaitingLimit) {
        closing.erase(closing.begin());
    }
    closing.push_back(Closing{std::move(connection), Clock::now() + kLinger});
}

// Reads on what refused connections send, and closes each at its end or
// when its moment has passed.
void lingerOn(ClosingList& closing, const std::vector<pollfd>& polled, std::size_t first,
              Clock::time_point now) {
    char discarded[16 * 1024];
    // Entry i of `closing` belongs to polled[first + i]. This holds only while the list is as it
    // was when `polled` was built, so the call must come before this round adds refusals.
    for (std::size_t i = 0; i < closing.size(); ++i) {
        bool done = now >= closing[i].until;
        if (!done && polled[first + i].revents != 0) {
            ssize_t got = 0;
            while ((got = ::recv(closing[i].connection->socket, discarded, sizeof discarded,
                                 MSG_DONTWAIT)) > 0) {
            }
            // Zero means the page has finished sending. The three errors listed mean only that
            // nothing is there now, so the connection lingers on; any other error ends it.
            done = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (done) {
            closing[i].connection.reset();
        }
    }
    // Removed only after the loop, since removing earlier would shift the indices against
    // `polled`.
    closing.erase(std::remove_if(closing.begin(), closing.end(),
                                 [](const Closing& one) { return one.connection == nullptr; }),
                  closing.end());
}

std::string seconds(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) +
           " s";
}

// Waits until `socket` takes more bytes or `deadline` passes; false when it
// will take none.
bool waitWritable(int socket, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so that interruptions by signals do not lengthen the wait.
        // Less than a whole millisecond left counts as passed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd polled{socket, POLLOUT, 0};
        const int ready = ::poll(&polled, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // poll() reports these conditions though only POLLOUT was asked for, and a socket in such
        // a state takes no more bytes.
        return ready > 0 && (polled.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
}

void addressOf(int socket, bool peer, std::string& ip, int& port) {
    // Large enough for an address of either family; ss_family then tells which one was filled in.
    // If the call fails, the caller gets an empty ip and port -1.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    ip.clear();
    port = -1;
    if ((peer ? getpeername(socket, any, &length) : getsockname(socket, any, &length)) != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// The request at the start of a connection's bytes, received whole, as the
// server reads it; its answer goes to the connection's socket.
class RequestStream : public httplib::Stream {
  public:
    // `size` is the length of one request, not of all that was received: reading stops there, and
    // the bytes of a following request stay untouched. The stream only refers to the connection,
    // which must outlive it.
    RequestStream(const Connection& connection, std::size_t size)
        : connection_(connection), size_(size) {}

    bool is_readable() const override { return at_ < size_; }
    // False once the page has gone.
    bool is_writable() const override {
        pollfd polled{connection_.socket, POLLOUT | POLLRDHUP, 0};
        // With a timeout of 0 this only looks. If the look itself fails, the page is taken to be
        // there, and a write will find out.
        if (::poll(&polled, 1, 0) < 0) {
            return true;
        }
        if ((polled.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return false;
        }
        // A page may send its request, shut its sending side and still wait for the answer. If the
        // receiver had seen that end already (peerDone), it does not count as leaving; an end that
        // shows up only now does.
        return (polled.revents & POLLRDHUP) == 0 || connection_.peerDone;
    }
    ssize_t read(char* bytes, size_t size) override {
        const std::size_t count = std::min(size, size_ - at_);
        connection_.received.copy(bytes, count, at_);
        at_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* bytes, size_t size) override {
        // One deadline for the whole call, not renewed as bytes go out, so a page that reads very
        // slowly cannot hold a serving thread beyond kWriteLimit in one write.
        const auto deadline = Clock::now() + PageConnections::kWriteLimit;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t sent =
                ::send(connection_.socket, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                       waitWritable(connection_.socket, deadline)) {
                continue;
            } else {
                // Kept for serveRequests(): part of an answer may have gone out, so the connection
                // cannot carry another one.
                broken_ = true;
                return -1;
            }
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(connection_.socket, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(connection_.socket, false, ip, port);
    }
    socket_t socket() const override { return connection_.socket; }

    bool broken() const noexcept { return broken_; }

  private:
    const Connection& connection_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool broken_ = false;
};

// What became of a connection after it was read.
enum class Received { waiting, whole, gone };

// Reads what the connection has sent, as far as one request at its limits;
// a request that is refused is answered here.
Received readFrom(std::unique_ptr<Connection>& connection, Clock::time_point now,
                  ClosingList& closing) {
    Connection& c = *connection;
    char block[16 * 1024];
    // Reading stops at the limit and leaves the rest in the socket, so that one page cannot make
    // `received` grow without bound.
    while (c.received.size() < kReceivedLimit && !c.peerDone) {
        const std::size_t room = std::min(sizeof block, kReceivedLimit - c.received.size());
        const ssize_t got = ::recv(c.socket, block, room, MSG_DONTWAIT);
        if (got > 0) {
            // The deadline is set by the first byte alone. Later bytes do not move it, so a
            // request sent in small pieces still has to be whole in time.
            if (!c.started) {
                c.started = true;
                c.deadline = now + PageConnections::kRequestDeadline;
            }
            c.received.append(block, static_cast<std::size_t>(got));
        } else if (got == 0) {
            c.peerDone = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            return Received::gone;
        }
    }
    // Judged even when the page has stopped sending: a whole request is still answered, while an
    // unfinished one can no longer be completed and counts as gone below.
    const RequestFrame frame = readRequestFrame(c.received);
    if (frame.state == RequestFrame::State::refused) {
        refuseAndClose(std::move(connection), frame.status, frame.reason, closing);
        return Received::gone;
    }
    if (frame.state == RequestFrame::State::whole) {
        return Received::whole;
    }
    return c.peerDone ? Received::gone : Received::waiting;
}

// Closes connections past their time: one that sent part of a request is
// told why.
void closeExpired(std::vector<std::unique_ptr<Connection>>& waiting, Clock::time_point now,
                  ClosingList& closing) {
    for (auto& connection : waiting) {
        if (now < connection->deadline) {
            continue;
        }
        // A connection that sent nothing asked for nothing, so it is closed without an answer.
        if (connection->started) {
            refuseAndClose(std::move(connection), 408,
                           "the request did not come whole within " +
                               seconds(PageConnections::kRequestDeadline),
                           closing);
        } else {
            connection.reset();
        }
    }
    // Both branches above leave a null pointer in the list; these are taken out together here.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
}

// Closes the connections that have waited longest, while too many wait.
void closeOverflow(std::vector<std::unique_ptr<Connection>>& waiting, ClosingList& closing) {
    while (waiting.size() > PageConnections::kWaitingLimit) {
        // The order of the list does not tell the age, since a connection that was read goes back
        // to its end. waitingSince is unchanged by that, so it decides.
        const auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                             [](const auto& one, const auto& other) {
                                                 return one->waitingSince < other->waitingSince;
                                             });
        refuseAndClose(std::move(*oldest), 503,
                       "more than " + std::to_string(PageConnections::kWaitingLimit) +
                           " connections wait; this one waited longest",
                       closing);
        // Moving the pointer out left an empty element in place, so the iterator still holds and
        // the element can be erased.
        waiting.erase(oldest);
    }
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    // Rounded up, so that poll does not return just before the deadline and then spin with a
    // timeout of 0: 0.4 ms left gives 1. A time already past gives 0, and the longest wait is
    // 60000.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 1000));
}

}  // namespace

// A new thread inherits the signal mask of the one that creates it. Threads started while this
// object lives therefore begin with signals blocked, and signals sent to the process go to other
// threads.
SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
}

// Puts back the mask found before instead of clearing it, so signals the caller had blocked itself
// stay blocked.
SignalsBlocked::~SignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

PageConnections::PageConnections(std::size_t servingThreads, Serve serve)
    : serve_(std::move(serve)) {
    // Made before the threads that use it. Neither end blocks: the receiver can read until the
    // pipe is empty, and a writer never waits on a full one. Should the pipe fail, poll() ignores
    // the descriptor -1, and the receiver looks for arrivals when its wait ends, after a minute at
    // most.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    // Lives to the end of the constructor, and so covers every thread started below.
    SignalsBlocked blocked;
    receiver_ = std::thread(&PageConnections::receive, this);
    for (std::size_t i = 0; i < servingThreads; ++i) {
        servers_.emplace_back(&PageConnections::serveRequests, this);
    }
}

PageConnections::~PageConnections() {
    // The threads must have ended before the pipe is closed, or the receiver could poll a
    // descriptor number that meanwhile belongs to something else.
    stop();
    for (const int end : wake_) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void PageConnections::admit(int socket) {
    auto connection = std::make_unique<Connection>(socket);
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    connection->awaitRequest(Clock::now());
    readmit(std::move(connection));
}

void PageConnections::readmit(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returning here destroys the connection, which closes its socket.
        if (stopping_) {
            return;
        }
        arriving_.push_back(std::move(connection));
    }
    const char wake = 1;
    // The result does not matter: if the pipe is full, the bytes in it wake the receiver anyway.
    // The byte is written after the connection is in arriving_, so the receiver finds it there
    // when it wakes.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &wake, 1);
}

std::unique_ptr<PageConnections::Connection> PageConnections::toServing(
    std::unique_ptr<Connection> connection) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ownership comes back to the caller when the queue is full, so that it can refuse the
        // connection with an answer; null means it was taken.
        if (requests_.size() >= kWaitingLimit) {
            return connection;
        }
        requests_.push_back(std::move(connection));
    }
    requestsWaiting_.notify_one();
    return nullptr;
}

void PageConnections::receive() {
    std::vector<std::unique_ptr<Connection>> waiting;
    ClosingList closing;
    std::vector<pollfd> polled;
    for (;;) {
        std::vector<std::unique_ptr<Connection>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Leaving destroys `waiting` and `closing`, and with them closes the sockets they
            // hold.
            if (stopping_) {
                return;
            }
            // Bytes already taken out of a socket no longer make it readable, so poll would not
            // report a connection that holds the start of its next request. Such a one skips the
            // poll.
            for (auto& connection : arriving_) {
                // What came with an earlier request is read at once.
                (connection->received.empty() ? waiting : ready).push_back(std::move(connection));
            }
            arriving_.clear();
        }
        // The pipe has slot 0, the waiting connections follow, then the closing ones. The indices
        // 1 + waiting.size() and i + 1 below depend on this order.
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::minutes(1);
        for (const auto& connection : waiting) {
            polled.push_back(pollfd{connection->socket, POLLIN | POLLRDHUP, 0});
            next = std::min(next, connection->deadline);
        }
        for (const Closing& one : closing) {
            polled.push_back(pollfd{one.connection->socket, POLLIN | POLLRDHUP, 0});
            next = std::min(next, one.until);
        }
        // With something ready there is no poll, and `revents` stays 0 throughout. The other
        // connections are looked at in the next round.
        if (ready.empty()) {
            ::poll(polled.data(), polled.size(), millisecondsUntil(next, now));
            now = Clock::now();
        }
        char drained[64];
        // Emptied, or the next poll would return at once each time. arriving_ is read again at the
        // top of the loop after this, so an arrival whose byte is swallowed here is still found.
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
        // Must come before the steps below, which shorten `waiting` and add to `closing`, while
        // `polled` still describes both as they were.
        lingerOn(closing, polled, 1 + waiting.size(), now);
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (polled[i + 1].revents != 0) {
                // A hang-up or an error counts as ready too; readFrom() tells them apart from
                // data.
                ready.push_back(std::move(waiting[i]));
            }
        }
        waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
        for (auto& connection : ready) {
            switch (readFrom(connection, now, closing)) {
                case Received::whole:
                    if (auto refused = toServing(std::move(connection))) {
                        refuseAndClose(std::move(refused), 503,
                                       "more than " + std::to_string(kWaitingLimit) +
                                           " requests wait to be served; try again",
                                       closing);
                    }
                    break;
                case Received::waiting:
                    waiting.push_back(std::move(connection));
                    break;
                case Received::gone:
                    break;
            }
        }
        // After the reading, so that a request completed in this round is served even if its
        // deadline has just passed.
        closeExpired(waiting, now, closing);
        closeOverflow(waiting, closing);
    }
}

void PageConnections::serveRequests() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A stop comes first: requests still queued then are not served, and stop() drops
            // them.
            requestsWaiting_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            if (stopping_) {
                return;
            }
            connection = std::move(requests_.front());
            requests_.pop_front();
            // Entered under the same lock that stop() takes. Either stop() finds the socket here
            // and shuts it, or this thread sees stopping_ before it begins.
            serving_.insert(connection->socket);
        }
        const RequestFrame frame = readRequestFrame(connection->received);
        // True for the request that reaches kRequestsPerConnection, or when the page sends nothing
        // more. The server learns it before answering, and the connection is not given back
        // afterwards.
        const bool last = ++connection->served >= kRequestsPerConnection || connection->peerDone;
        bool closed = false;
        bool served = false;
        bool broken = false;
        {
            // The block ends the stream, which reads from `received`, before the bytes of the
            // request are erased.
            RequestStream stream(*connection, frame.size());
            served = serve_(stream, last, closed);
            broken = stream.broken();
        }
        // Only the request just served goes; what the page sent after it is the start of the next.
        connection->received.erase(0, frame.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Taken out while the socket is still open. Once it is closed the system may give its
            // number to another connection, which stop() would then shut by mistake.
            serving_.erase(connection->socket);
        }
        // In any other case the connection is destroyed at the end of this pass, which closes it.
        if (served && !closed && !last && !broken) {
            connection->awaitRequest(Clock::now());
            readmit(std::move(connection));
        }
    }
}

void PageConnections::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A later call, such as the destructor's after stopAll(), finds the receiver joined and
        // has nothing left to do.
        if (stopping_ && !receiver_.joinable()) {
            return;
        }
        // Set under the lock, so that a serving thread cannot test it, find it false and fall
        // asleep just after the notification.
        stopping_ = true;
        // A write that waits for a page that does not read ends now.
        for (const int socket : serving_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &wake, 1);
    requestsWaiting_.notify_all();
    if (receiver_.joinable()) {
        receiver_.join();
    }
    for (std::thread& server : servers_) {
        if (server.joinable()) {
            server.join();
        }
    }
    // The threads have ended and readmit() turns away new connections, so nothing is added after
    // this. Clearing the queues closes the sockets left in them.
    std::lock_guard<std::mutex> lock(mutex_);
    arriving_.clear();
    requests_.clear();
}

namespace {

// The accepting thread hands each connection on at once, to the thread that
// receives its requests.
class HandOnAtOnce : public httplib::TaskQueue {
  public:
    // Running the task on the accepting thread is enough, since process_and_close_socket() below
    // only passes the socket on and does not wait for a request.
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

}  // namespace

// Joins the HTTP library to PageConnections: the library accepts sockets and processes requests,
// while the receiving and the threads are handled here. The callback uses this object, so the
// serving threads must be stopped before it goes.
ReceivingServer::ReceivingServer(std::size_t servingThreads)
    : connections_(servingThreads, [this](httplib::Stream& stream, bool last, bool& closed) {
          return process_request(stream, last, closed, nullptr);
      }) {
    new_task_queue = [] { return new HandOnAtOnce; };
    // The library names these two limits to the page in its Keep-Alive header; PageConnections is
    // what enforces them, so both must come from the same constants.
    set_keep_alive_max_count(PageConnections::kRequestsPerConnection);
    set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(PageConnections::kIdleLimit).count());
}

void ReceivingServer::stopAll() {
    connections_.stop();
}

// Called by the library for each accepted socket. It does not close the socket, whatever its name
// says: admit() takes ownership, and the connection closes it later.
bool ReceivingServer::process_and_close_socket(socket_t socket) {
    connections_.admit(socket);
    return true;
}

}  // namespace vorn::panelhost
