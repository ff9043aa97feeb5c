// One connection of a page, on Boost.Beast: its requests read one after the
// other by the parser of serve/page_request.h, each answered in one write,
// and a stream of server-sent events when a request asks for one. Every wait
// is bounded: the first byte of a request comes within the idle limit, the
// whole request within the deadline after it, and each write within the
// write limit; a connection that waits holds a place of the waiting room,
// and goes with a 503 when it has waited longest of too many, and one that
// closes is read on for a moment in a room of its own. All of it runs
// on the connection's strand, on the server's few threads, and never
// blocks: a stream's parts come from a thread of the stream's own.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "serve/page_answer.h"
#include "serve/page_request.h"
#include "serve/stream_threads.h"
#include "serve/waiting_room.h"

namespace vorn::panelhost {

// What every connection of the server shares.
struct ConnectionGround {
    Answerer answer;
    WaitingRoom waiting{kWaitingLimit};
    WaitingRoom closing{kClosingLimit};
    StreamThreads streams;
    std::atomic<bool> stopping{false};
};

class PageSession : public std::enable_shared_from_this<PageSession> {
  public:
    // The first byte of a request comes within this, and the whole request
    // within the deadline after it.
    static constexpr auto kIdleLimit = std::chrono::seconds(5);
    static constexpr auto kRequestDeadline = std::chrono::seconds(10);
    // One write to a page that does not read ends the connection after this.
    static constexpr auto kWriteLimit = std::chrono::seconds(5);
    // Requests one connection carries; the last answer says it closes.
    static constexpr std::size_t kRequestsPerConnection = 100;
    // A connection that closes is read on for this long at most, so that
    // what the page still sends does not reset it before the page has read
    // its last answer.
    static constexpr auto kLinger = std::chrono::seconds(2);
    // How often a stream's thread looks whether the server stops, while a
    // write waits.
    static constexpr auto kStopLook = std::chrono::milliseconds(100);

    PageSession(boost::asio::ip::tcp::socket socket, ConnectionGround& ground);
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;
    // Starts reading the connection's first request.
    void run();

  private:
    using Stream = boost::beast::tcp_stream;
    using StreamHead = http::response<http::empty_body>;
    // What cut a request short before it came whole.
    enum class Cut { none, late, evicted };
    enum class Phase { waiting, answering, streaming, lingering, closed };

    void awaitRequest();
    void onFirstBytes(const boost::beast::error_code& error, std::size_t size);
    void readHead();
    void onHead(const boost::beast::error_code& error, std::size_t headSize);
    void onRequest(const boost::beast::error_code& error);
    void answer(PageRequest request);
    void fail(const boost::beast::error_code& error);
    Refusal refusalOfCut() const;
    void refuse(const Refusal& refusal);
    void write(PageResponse response, bool last);
    void cut(Cut why, std::uint64_t request);
    void evict(WaitingRoom::Ticket ticket);
    void enterRoom(WaitingRoom& room);
    void leaveRoom();
    void closeGracefully();
    void drain();
    void close();

    void startStream(PageAnswer answer);
    void watchHangUp();
    void pump(const StreamSource& source);
    bool sendChunk(std::string text, bool last);

    Stream stream_;
    // The connection's strand, which a stream's thread posts its writes to.
    const Stream::executor_type executor_;
    boost::beast::flat_buffer buffer_;
    boost::asio::steady_timer deadline_;
    ConnectionGround& ground_;
    std::optional<PageRequestParser> parser_;
    Phase phase_ = Phase::waiting;
    Cut cut_ = Cut::none;
    WaitingRoom* room_ = nullptr;  // the one it is in, with its ticket
    WaitingRoom::Ticket ticket_ = 0;
    std::uint64_t requests_ = 0;  // begun on this connection
    std::optional<StreamHead> streamHead_;
    std::optional<http::response_serializer<http::empty_body>> streamSerializer_;
    std::atomic<bool> pageGone_{false};
};

}  // namespace vorn::panelhost
