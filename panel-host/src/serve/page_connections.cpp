/*
 * Runs the accept loop and the threads behind it. The calls go in order: listen opens the port,
 * start queues the first accept and launches the threads, and stop tears everything down. Each
 * accept ends in onAccept, which hands the socket to a new session and calls accept again, so one
 * accept at most is pending. The acceptor and its retry timer share a strand, which keeps their
 * handlers from overlapping although several threads run them.
 */
#include "serve/page_connections.h"

#include <fcntl.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include <chrono>
#include <memory>
#include <utility>

#include "serve/signals_blocked.h"
#include "serve/waiting_room.h"

namespace vorn::panelhost {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Without a pause, a failure that lasts would make the loop accept and fail without rest.
constexpr auto kAcceptAgain = std::chrono::milliseconds(10);

// Not for the panel's process, which this program starts.
void closeOnExec(int descriptor) {
    ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

PageConnections::PageConnections(Answerer answer) {
    ground_.answer = std::move(answer);
    io_.emplace(static_cast<int>(kThreads));
    acceptor_.emplace(net::make_strand(*io_));
    acceptAgain_.emplace(acceptor_->get_executor());
}

PageConnections::~PageConnections() {
    stop();
}

bool PageConnections::listen(const std::string& host, int port, std::string& error) {
    boost::system::error_code failure;
    // The cast keeps 16 bits, so the port must already lie in 0 to 65535: 65536 would become 0 and
    // take a free port.
    const tcp::endpoint endpoint(net::ip::make_address(host, failure),
                                 static_cast<unsigned short>(port));
    if (!failure) {
        acceptor_->open(endpoint.protocol(), failure);
    }
    if (!failure) {
        closeOnExec(acceptor_->native_handle());
        // SO_REUSEADDR alone: a port that another server holds is refused,
        // where SO_REUSEPORT would share it and split the requests.
        acceptor_->set_option(tcp::acceptor::reuse_address(true), failure);
    }
    if (!failure) {
        acceptor_->bind(endpoint, failure);
    }
    if (!failure) {
        acceptor_->listen(static_cast<int>(kWaitingLimit), failure);
    }
    // Each step above is skipped once one has failed, so the message is that of the first failure.
    // Closing lets a later call open the acceptor anew.
    if (failure) {
        error = failure.message();
        boost::system::error_code ignored;
        acceptor_->close(ignored);
        return false;
    }
    port_ = acceptor_->local_endpoint().port();
    return true;
}

void PageConnections::start() {
    // The guard keeps run() from returning while no handler is pending.
    work_.emplace(net::make_work_guard(*io_));
    accept();
    // A thread starts with its creator's signal mask, so this object must live until the loop has
    // made the last thread.
    SignalsBlocked blocked;
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads_.emplace_back([this] { io_->run(); });
    }
}

void PageConnections::accept() {
    // Every connection gets a strand of its own, so one session's handlers run in turn while two
    // sessions can run side by side.
    acceptor_->async_accept(net::make_strand(*io_),
                            boost::beast::bind_front_handler(&PageConnections::onAccept, this));
}

void PageConnections::onAccept(const boost::system::error_code& error, tcp::socket socket) {
    if (error == net::error::operation_aborted || !acceptor_->is_open()) {
        return;
    }
    if (error) {
        acceptAgain_->expires_after(kAcceptAgain);
        acceptAgain_->async_wait([this](const boost::system::error_code& waited) {
            if (!waited) {
                accept();
            }
        });
        return;
    }
    closeOnExec(socket.native_handle());
    std::make_shared<PageSession>(std::move(socket), ground_)->run();
    accept();
}

// Joins threads_, so it must not be called from a handler that runs on them. A second call, such
// as the destructor's after an explicit stop, finds io_ empty and returns.
void PageConnections::stop() {
    if (!io_) {
        return;
    }
    ground_.stopping = true;
    net::post(acceptor_->get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_->close(ignored);
        acceptAgain_->cancel();
    });
    // Each stream's thread sees the stop at its next look.
    ground_.streams.joinAll();
    work_.reset();
    io_->stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    // The sessions go with the handlers that hold them, their sockets closed.
    acceptAgain_.reset();
    // The acceptor and the timer are bound to io_ and must go before it.
    acceptor_.reset();
    io_.reset();
}

}  // namespace vorn::panelhost
