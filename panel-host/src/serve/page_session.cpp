/*
 * Runs one connection from its first request to its close. A plain connection goes round a loop:
 * wait for bytes, read and check the head, read the body, answer, wait again; an error, a refusal
 * or a last answer ends it, and an answer with a stream leaves the loop for good. Pending handlers
 * keep the session alive by holding a shared pointer to it. Only pump runs on a thread of its own,
 * so it posts its work on the socket to the executor. phase_, cut_ and requests_ tell a late timer
 * or eviction whether it still applies.
 */
#include "serve/page_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_generator.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <future>
#include <utility>

namespace vorn::panelhost {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

// What one read of a connection takes at most.
constexpr std::size_t kReadBlock = 16 * 1024;

std::string seconds(std::chrono::seconds duration) {
    return std::to_string(duration.count()) + " s";
}

}  // namespace

// Each of the first three is built from the one before it, so the class must declare them in this
// order.
PageSession::PageSession(tcp::socket socket, ConnectionGround& ground)
    : stream_(std::move(socket)),
      executor_(stream_.get_executor()),
      deadline_(executor_),
      ground_(ground) {}

// Covers a session dropped without close(), such as when its handlers are destroyed unrun, so that
// no room keeps a ticket for it.
PageSession::~PageSession() {
    leaveRoom();
}

void PageSession::run() {
    beast::error_code ignored;
    // Each answer goes out at once, not once the page has acknowledged the
    // one before.
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    net::dispatch(executor_,
                  beast::bind_front_handler(&PageSession::awaitRequest, shared_from_this()));
}

// --- a request ---------------------------------------------------------------

void PageSession::awaitRequest() {
    if (ground_.stopping) {
        close();
        return;
    }
    phase_ = Phase::waiting;
    cut_ = Cut::none;
    // Numbers the request now awaited; the deadline's handler carries the number, so that it
    // cannot cut a later request.
    ++requests_;
    enterRoom(ground_.waiting);
    // Bytes already read raise no new event on the socket. Waiting for more here could leave a
    // complete request unanswered until the idle limit.
    if (buffer_.size() > 0) {  // it came with the request before
        readHead();
        return;
    }
    stream_.expires_after(kIdleLimit);
    // Waiting for the first bytes apart from the head keeps the two limits apart: a quiet
    // connection has kIdleLimit, and kRequestDeadline starts only once a request has begun.
    stream_.async_read_some(
        buffer_.prepare(kReadBlock),
        beast::bind_front_handler(&PageSession::onFirstBytes, shared_from_this()));
}

void PageSession::onFirstBytes(const beast::error_code& error, std::size_t size) {
    // The cut is looked at before the error, because cut() cancels the read and the error is then
    // only its trace. The other order would close the connection without the 408 or 503.
    if (cut_ != Cut::none) {
        refuse(refusalOfCut());
        return;
    }
    if (error) {
        close();  // idle past its limit (the stream has closed it), or gone
        return;
    }
    buffer_.commit(size);
    readHead();
}

void PageSession::readHead() {
    // The request's own deadline, not the stream's timer: that one closes
    // the connection, where a request that comes too late is answered 408.
    stream_.expires_never();
    deadline_.expires_after(kRequestDeadline);
    // Cancelling a timer does not call back a handler that is already queued. One left over from
    // request 3 still arrives without an error, and cut() drops it because requests_ is 4 by then.
    deadline_.async_wait(
        [self = shared_from_this(), request = requests_](const beast::error_code& error) {
            if (!error) {
                self->cut(Cut::late, request);
            }
        });
    // A Beast parser reads one message only, so each request gets a new one, and with it the
    // limits again.
    parser_.emplace();
    limitParser(*parser_);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&PageSession::onHead, shared_from_this()));
}

void PageSession::onHead(const beast::error_code& error, std::size_t headSize) {
    if (cut_ != Cut::none) {
        refuse(refusalOfCut());
        return;
    }
    if (error) {
        fail(error);
        return;
    }
    if (const std::optional<Refusal> refusal = refusalOfHead(*parser_, headSize)) {
        refuse(*refusal);
        return;
    }
    // The same parser goes on where the head ended. A request without a body completes with
    // nothing more to read.
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const beast::error_code& bodyError, std::size_t) {
                         self->onRequest(bodyError);
                     });
}

void PageSession::onRequest(const beast::error_code& error) {
    deadline_.cancel();
    if (cut_ != Cut::none) {
        refuse(refusalOfCut());
        return;
    }
    if (error) {
        fail(error);
        return;
    }
    // Leaving the room before the answer is made keeps a connection that is being served from
    // being the one evicted.
    leaveRoom();
    answer(parser_->release());
}

void PageSession::answer(PageRequest request) {
    phase_ = Phase::answering;
    PageAnswer answer = ground_.answer(request);
    answer.response.version(request.version());
    if (answer.stream) {
        startStream(std::move(answer));
        return;
    }
    // The connection ends after kRequestsPerConnection requests, when the page asks for it, or
    // when the server stops. keep_alive() follows the version: HTTP/1.1 stays open unless told to
    // close, HTTP/1.0 closes unless asked to stay.
    const bool last =
        requests_ >= kRequestsPerConnection || !request.keep_alive() || ground_.stopping;
    write(std::move(answer.response), last);
}

void PageSession::fail(const beast::error_code& error) {
    if (const std::optional<Refusal> refusal = refusalOfError(error)) {
        refuse(*refusal);
    } else {
        close();
    }
}

Refusal PageSession::refusalOfCut() const {
    if (cut_ == Cut::late) {
        return Refusal{408, "the request did not come whole within " + seconds(kRequestDeadline)};
    }
    return Refusal{503, "more than " + std::to_string(kWaitingLimit) +
                            " connections wait; this one waited longest"};
}

void PageSession::refuse(const Refusal& refusal) {
    leaveRoom();
    deadline_.cancel();
    phase_ = Phase::answering;
    // A refusal is always the last answer: part of the refused request may still be unread, and a
    // further round would take those bytes for the start of a new request.
    write(refusalAnswer(refusal.status, refusal.reason).response, true);
}

// The whole answer in one write: Beast's serializer gives its head and its
// body together.
void PageSession::write(PageResponse response, bool last) {
    response.keep_alive(!last);
    response.prepare_payload();
    stream_.expires_after(kWriteLimit);
    beast::async_write(
        stream_, http::message_generator(std::move(response)),
        [self = shared_from_this(), last](const beast::error_code& error, std::size_t) {
            if (error) {
                self->close();
            } else if (last) {
                self->closeGracefully();
            } else {
                self->awaitRequest();
            }
        });
}

// --- the rooms of those that wait and those that close ---------------------

void PageSession::enterRoom(WaitingRoom& room) {
    // A session is in one room at most, since it holds only one ticket.
    leaveRoom();
    std::weak_ptr<PageSession> weak = weak_from_this();
    room_ = &room;
    ticket_ = room.enter([weak, executor = executor_](WaitingRoom::Ticket ticket) {
        // The room may call this from another connection's thread, so it only posts, and evict()
        // runs on this session's executor. The weak pointer keeps a room from holding a finished
        // session alive.
        net::post(executor, [weak, ticket] {
            if (const std::shared_ptr<PageSession> self = weak.lock()) {
                self->evict(ticket);
            }
        });
    });
}

void PageSession::leaveRoom() {
    // Safe to repeat: the second call finds no room, so the ways out of a request need not track
    // whether another has left already.
    if (room_ != nullptr) {
        room_->leave(ticket_);
        room_ = nullptr;
    }
}

void PageSession::cut(Cut why, std::uint64_t request) {
    if (phase_ != Phase::waiting || request != requests_ || cut_ != Cut::none) {
        return;  // the request came whole meanwhile
    }
    cut_ = why;
    // This ends the pending read with an error. Its handler finds cut_ set and sends the refusal,
    // so cut_ has to be set first.
    stream_.cancel();
}

void PageSession::evict(WaitingRoom::Ticket ticket) {
    // The eviction was posted, and the session may have changed rooms since. Its new ticket then
    // differs, and the old eviction is dropped.
    if (ticket != ticket_) {
        return;
    }
    // A waiting connection is told why with a 503; a lingering one has had its answer, so it is
    // just closed.
    if (phase_ == Phase::waiting) {
        cut(Cut::evicted, requests_);
    } else if (phase_ == Phase::lingering) {
        close();
    }
}

// --- closing -----------------------------------------------------------------

void PageSession::closeGracefully() {
    phase_ = Phase::lingering;
    beast::error_code ignored;
    // Only the sending side is shut, which tells the page that the answer is complete. Closing
    // outright with unread bytes can make TCP reset the connection, and the page may then lose the
    // answer.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    enterRoom(ground_.closing);
    // Set once and not renewed by drain(), so a page that keeps sending cannot hold the connection
    // beyond kLinger.
    stream_.expires_after(kLinger);
    drain();
}

void PageSession::drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(
        buffer_.prepare(kReadBlock),
        [self = shared_from_this()](const beast::error_code& error, std::size_t) {
            if (error) {
                self->close();
            } else {
                self->drain();
            }
        });
}

void PageSession::close() {
    if (phase_ == Phase::closed) {
        return;
    }
    phase_ = Phase::closed;
    leaveRoom();
    deadline_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}

// --- a stream ------------------------------------------------------------------

void PageSession::startStream(PageAnswer answer) {
    phase_ = Phase::streaming;
    // The head and its serializer are members because the asynchronous write refers to them until
    // it ends.
    streamHead_.emplace(std::move(answer.response.base()));
    // The length of a stream is not known beforehand, so it goes in chunks, and the connection is
    // not used again after it.
    streamHead_->chunked(true);
    streamHead_->keep_alive(false);
    streamSerializer_.emplace(*streamHead_);
    stream_.expires_after(kWriteLimit);
    http::async_write_header(
        stream_, *streamSerializer_,
        [self = shared_from_this(), source = std::move(answer.stream)](
            const beast::error_code& error, std::size_t) {
            if (error) {
                self->close();
                return;
            }
            self->watchHangUp();
            // The source blocks while it waits for the feed, so it must not run on the executor.
            // Where no thread can be had, the connection closes.
            if (!self->ground_.streams.start([self, source] { self->pump(source); })) {
                self->close();
            }
        });
}

// A read that waits all the while the stream lasts, and ends when the page
// goes: the stream's thread sees it at its next look.
void PageSession::watchHangUp() {
    stream_.expires_never();
    buffer_.consume(buffer_.size());
    stream_.async_read_some(
        buffer_.prepare(kReadBlock),
        [self = shared_from_this()](const beast::error_code& error, std::size_t) {
            if (error) {
                self->pageGone_ = true;
            } else {
                self->watchHangUp();
            }
        });
}

// The stream's thread: each part as its source gives it, until the source
// ends the stream, the page goes, a write fails or the server stops.
void PageSession::pump(const StreamSource& source) {
    bool ended = false;
    while (!pageGone_ && !ground_.stopping) {
        StreamPart part = source();
        // An empty part must not be sent, since a chunk of size zero marks the end of a chunked
        // body.
        if (pageGone_ || (!part.text.empty() && !sendChunk(std::move(part.text), false))) {
            break;
        }
        if (part.last) {
            // Only a stream whose end mark was written is closed gracefully; after any other end
            // the connection is just closed.
            ended = sendChunk(std::string(), true);
            break;
        }
    }
    net::post(executor_, [self = shared_from_this(), ended] {
        if (ended) {
            self->closeGracefully();
        } else {
            self->close();
        }
    });
}

bool PageSession::sendChunk(std::string text, bool last) {
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> written = outcome->get_future();
    // The chunk refers to the text without copying it, so the shared pointer keeps it until the
    // write is done. pump waits for each outcome before the next call, which keeps two writes from
    // overlapping on the stream.
    net::post(executor_, [self = shared_from_this(),
                          held = std::make_shared<std::string>(std::move(text)), last, outcome] {
        if (self->phase_ != Phase::streaming) {
            outcome->set_value(false);
            return;
        }
        self->stream_.expires_after(kWriteLimit);
        auto done = [held, outcome](const beast::error_code& error, std::size_t) {
            outcome->set_value(!error);
        };
        if (last) {
            net::async_write(self->stream_, http::make_chunk_last(), std::move(done));
        } else {
            net::async_write(self->stream_, http::make_chunk(net::buffer(*held)), std::move(done));
        }
    });
    // The wait is cut into short looks because a server that is stopping may no longer run the
    // write's handler, and the thread would then wait for ever.
    while (written.wait_for(kStopLook) != std::future_status::ready) {
        if (ground_.stopping) {
            return false;
        }
    }
    try {
        return written.get();
    } catch (const std::future_error&) {
        return false;  // the write was dropped with the server
    }
}

}  // namespace vorn::panelhost
