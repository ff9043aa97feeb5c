// panel-host serve answering the page: a GET of the panel's state on a
// connection kept open, as the page's clicks and forms come, beside the same
// GET on a new connection each time (connect, ask, read, close), which costs
// the least of any request that opens its own connection. A kept connection
// answers in well under a millisecond, and never more slowly than a new one.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "benchmarks.h"
#include "serve/live_feed.h"
#include "serve/page_server.h"

namespace vorn::bench {

namespace {

const std::string kKey(32, 'k');

// The page's server on a free port of 127.0.0.1, with the panel's state.
struct Served {
    panelhost::LiveFeed feed;
    panelhost::PageServer server{feed, panelhost::readListenAddress("127.0.0.1:0").address,
                                 panelhost::PageSecrets{std::string(32, 't'), kKey}};
    std::string request;

    Served() {
        feed.publish("{\"alive\":true,\"panels\":[]}", {}, true);
        std::string error;
        if (!server.bind(error)) {
            std::abort();
        }
        server.start();
        request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nX-Panel-Key: " + kKey + "\r\n\r\n";
    }
    ~Served() {
        feed.close();
        server.stop();
    }
};

Served& served() {
    static Served once;
    return once;
}

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::abort();
    }
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return socket;
}

struct Answer {
    bool ok = false;      // a 200
    bool closes = false;  // the connection's last
};

// Sends the request and reads its whole answer.
Answer ask(int socket, const std::string& request) {
    if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return Answer{};
    }
    std::string answer;
    char block[16 * 1024];
    std::size_t end = std::string::npos;
    std::size_t whole = std::string::npos;
    while (whole == std::string::npos || answer.size() < whole) {
        const ssize_t got = ::recv(socket, block, sizeof block, 0);
        if (got <= 0) {
            return Answer{};
        }
        answer.append(block, static_cast<std::size_t>(got));
        if (end == std::string::npos && (end = answer.find("\r\n\r\n")) != std::string::npos) {
            const std::size_t length = answer.find("Content-Length: ");
            whole = end + 4 + std::strtoul(answer.c_str() + length + 16, nullptr, 10);
        }
    }
    const std::string_view head(answer.data(), end);
    return Answer{head.compare(0, 12, "HTTP/1.1 200") == 0,
                  head.find("Connection: close") != std::string_view::npos};
}

// Closes without leaving the port waiting (no TIME_WAIT), so that a long run
// has ports to connect from.
void closeAtOnce(int socket) {
    const linger now{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket);
}

// The server closes a connection after its 100th request: the next one, a
// connection the page would open then, is not timed.
void getOnAKeptConnection(benchmark::State& state) {
    Served& server = served();
    int socket = connectTo(server.server.port());
    bool answered = true;
    measure(state, [&] {
        const Answer answer = ask(socket, server.request);
        answered = answered && answer.ok;
        if (answer.closes) {
            state.PauseTiming();
            closeAtOnce(socket);
            socket = connectTo(server.server.port());
            state.ResumeTiming();
        }
    });
    closeAtOnce(socket);
    if (!answered) {
        fail(state, "a GET on the kept connection was not answered 200");
    }
}

void getOnANewConnection(benchmark::State& state) {
    Served& server = served();
    bool answered = true;
    measure(state, [&] {
        const int socket = connectTo(server.server.port());
        answered = answered && ask(socket, server.request).ok;
        closeAtOnce(socket);
    });
    if (!answered) {
        fail(state, "a GET on a new connection was not answered 200");
    }
}

}  // namespace

void registerServeBenchmarks() {
    setGoal("serveGet/keptConnection",
            Goal{1.0, 0.0, false, nullptr, false, /*maxNanoseconds=*/1e6, "< 1 ms"});
    registered(benchmark::RegisterBenchmark("serveGet/keptConnection", getOnAKeptConnection))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    registered(benchmark::RegisterBenchmark("serveGet/keptConnection/bound", getOnANewConnection))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

}  // namespace vorn::bench
