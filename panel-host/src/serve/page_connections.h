// The connections of the page's server, on Boost.Asio: an acceptor on the
// address, and a session (serve/page_session.h) for each connection it
// takes, all run by a fixed, small number of threads that never block; the
// streams' own threads wait on the live feed. The system holds as many
// connections for the server to take as may wait in its waiting room.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serve/page_answer.h"
#include "serve/page_session.h"

namespace vorn::panelhost {

class PageConnections {
  public:
    // The threads that run every connection.
    static constexpr std::size_t kThreads = 2;

    explicit PageConnections(Answerer answer);
    ~PageConnections();
    PageConnections(const PageConnections&) = delete;
    PageConnections& operator=(const PageConnections&) = delete;

    // Listens on `host` (an IP address) at `port`, 0 for a free one; false,
    // with `error` set, when it cannot. A port another server holds is
    // refused: the address is reused only where no one listens on it.
    bool listen(const std::string& host, int port, std::string& error);
    // The port taken.
    int port() const noexcept { return port_; }
    // Takes connections on threads of their own until stop().
    void start();
    // Ends every connection and stream, at once, and the threads.
    void stop();

  private:
    void accept();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    ConnectionGround ground_;
    std::optional<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    // After a connection that cannot be taken (no descriptor left), the next
    // is awaited a moment later.
    std::optional<boost::asio::steady_timer> acceptAgain_;
    std::vector<std::thread> threads_;
    int port_ = 0;
};

}  // namespace vorn::panelhost
