// The page's server on loopback, reached as a browser or anyone else
// reaches it, over sockets of the test's own: each limit of a request at the
// limit and one past it, each refusal with its status and reason, who may
// ask (Host, Origin, the key, the token), the answers of a connection kept
// open, and the streams. The timers (idle, deadline, eviction) are
// serve_load_test.py's, which runs serve itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "serve/live_feed.h"
#include "serve/page_request.h"
#include "serve/page_server.h"
#include "serve/page_session.h"

namespace vorn::panelhost {
namespace {

// Runs a PageServer inside the test process and talks HTTP to it as raw text, so that a malformed
// request can be sent byte for byte. The fixture publishes one panel state to a LiveFeed, binds
// the server, and only then builds the Host field, since it needs the port. Its helpers write
// requests around that field, the key and the token; Client sends the text and cuts the answers
// out of a buffer it keeps between reads. Tables of cases go through exchange, one connection for
// each request, while the tests of kept connections and streams hold their Clients open
// themselves.
const std::string kToken(32, 't');
// Differs from the token in its letter, so a test that sends one where the other belongs cannot
// pass by chance.
const std::string kKey(32, 'k');

// Seconds a wait may take in a plain build, times the tests' time scale.
int waitLimitSeconds() {
    const char* scale = std::getenv("VORN_TEST_TIME_SCALE");
    // A scale that is unset, not a number, zero or negative counts as 1; a scale of 2.5 gives a
    // wait of 50 seconds.
    const double factor = scale != nullptr && std::atof(scale) > 0 ? std::atof(scale) : 1.0;
    return static_cast<int>(20 * factor);
}

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
    bool closed = false;  // the server closed the connection after it
};

// A connection of the test's own to the server, each wait bounded.
class Client {
  public:
    explicit Client(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The limit is for one call of send or recv, not for a whole answer. A recv that runs out
        // of time returns -1, which receive() keeps apart from an orderly close.
        timeval limit{waitLimitSeconds(), 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The server sees the test's side leave only when the Client is destroyed, so the tests choose
    // that moment by the Client's scope or by the vector that holds it.
    ~Client() { ::close(socket_); }
    // A copy would close the same descriptor twice. With the copy deleted there is no move either,
    // which is why the tests keep Clients in a vector of unique_ptr.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // Sends all of `raw`, or as much as the server takes before it closes.
    void send(const std::string& raw) {
        std::size_t sent = 0;
        while (sent < raw.size()) {
            const ssize_t done =
                ::send(socket_, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            // Stops without failing the test: a server that refuses an oversized head may close
            // while the rest is still being written, and its answer is then still to be read.
            if (done <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(done);
        }
    }

    // The next answer: its head, then the body its Content-Length gives.
    Answer read() {
        Answer answer;
        std::size_t end = std::string::npos;
        // The buffer is searched before the socket is read, because one recv may have brought the
        // end of one answer together with the start of the next.
        while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
            if (!receive()) {
                // Set when the time limit ran out as well as when the connection ended; the status
                // stays 0 in both cases, so a comparison with an expected status fails.
                answer.closed = true;
                return answer;
            }
        }
        // Keeps the CR LF of the last field and drops the empty line: of "A: 1\r\n\r\n" the head
        // keeps "A: 1\r\n", and all four closing bytes leave the buffer.
        answer.head = received_.substr(0, end + 2);
        received_.erase(0, end + 4);
        // The number after the first blank: "HTTP/1.1 403 Forbidden" gives 403.
        answer.status = std::atoi(answer.head.c_str() + answer.head.find(' ') + 1);
        const std::size_t length = answer.head.find("Content-Length: ");
        // "Content-Length: " is 16 characters long, so the digits begin 16 past the match. An
        // answer without the field, such as a stream, gets size 0: read() returns at its head and
        // leaves what follows in the buffer for readUntil().
        const std::size_t size = length == std::string::npos
                                     ? 0
                                     : std::strtoul(answer.head.c_str() + length + 16, nullptr, 10);
        // Ends early when the connection does; the body is then shorter than announced, and substr
        // and erase take just what is there.
        while (received_.size() < size && receive()) {
        }
        answer.body = received_.substr(0, size);
        received_.erase(0, size);
        return answer;
    }

    // Reads until `text` has come; false when it does not within the limit.
    bool readUntil(const std::string& text) {
        // Searches the whole buffer each time, so a text split over two recv calls is found.
        // Nothing is removed: a second call for the same text succeeds at once, so a later event
        // needs a text of its own.
        while (received_.find(text) == std::string::npos) {
            if (!receive()) {
                return false;
            }
        }
        return true;
    }

    // True when the server has closed the connection: it sends nothing more.
    bool closedByServer() {
        // Reads on through whatever is still arriving, since the close can be seen only after the
        // last byte. A time limit or a reset ends the loop too, but makes the result false.
        while (receive()) {
        }
        return closedCleanly_;
    }

  private:
    bool receive() {
        char block[64 * 1024];
        const ssize_t got = ::recv(socket_, block, sizeof block, 0);
        if (got <= 0) {
            // A recv of 0 bytes is the peer's orderly end of sending; -1 is a reset or the time
            // limit and does not count as a close.
            closedCleanly_ = got == 0;
            return false;
        }
        received_.append(block, static_cast<std::size_t>(got));
        return true;
    }

    int socket_;
    bool connected_ = false;
    bool closedCleanly_ = false;
    std::string received_;
};

class PageFront : public testing::Test {
  protected:
    void SetUp() override {
        PanelOutline outline;
        outline.controls = {{"1", "WFM_Mon"}};
        feed_.publish("{\"alive\":true}", outline, true);
        std::string error;
        // A failure here ends SetUp and gtest skips the test's body, so no test runs against a
        // server that has no port.
        ASSERT_TRUE(server_.bind(error)) << error;
        server_.start();
        // Port 0 in the listen address lets the system choose one, so the Host field can be
        // written only after bind.
        host_ = "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n";
    }
    void TearDown() override {
        feed_.close();
        server_.stop();
    }

    Answer exchange(const std::string& raw) {
        Client client(server_.port());
        EXPECT_TRUE(client.connected());
        client.send(raw);
        Answer answer = client.read();
        // Waits for the close only when the answer announces it. On a connection the server keeps
        // open, the wait would last until one side's timer ran out. Thus closed is true only for a
        // close that was both announced and seen.
        if (answer.head.find("Connection: close") != std::string::npos) {
            answer.closed = client.closedByServer();
        }
        return answer;
    }

    // A GET of `target` with the key, and `fields` after it.
    std::string get(const std::string& target, const std::string& fields = "") const {
        // Each text in `fields` must bring its own CR LF, because the last one here ends the head.
        // Host and the key are already two fields, which the cases that count fields allow for.
        return "GET " + target + " HTTP/1.1\r\n" + host_ + key_ + fields + "\r\n";
    }
    // A POST of the page's query event with `fields`, then `body`.
    std::string post(const std::string& fields, const std::string& body) const {
        // Content-Type and Content-Length are left to `fields`, so a case can give them wrongly,
        // twice or not at all.
        return "POST /api/query HTTP/1.1\r\n" + host_ + key_ + "X-Panel-Token: " + kToken + "\r\n" +
               fields + "\r\n" + body;
    }
    std::string postForm(const std::string& body) const {
        // The length is counted from the body, so the cases that use this helper differ only in
        // what the body holds or how large it is.
        return post("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n",
                    body);
    }

    LiveFeed feed_;
    // Declared after feed_, which it is built with: members are made in this order and destroyed
    // in reverse, so the feed outlives the server.
    PageServer server_{feed_, readListenAddress("127.0.0.1:0").address, PageSecrets{kToken, kKey}};
    std::string host_;
    const std::string key_ = "X-Panel-Key: " + kKey + "\r\n";
};

// `count` header fields of one line each.
std::string fields(std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        // The number makes each name different, so a refusal is about how many fields there are
        // and not about one that is repeated.
        lines += "X-" + std::to_string(i) + ": 1\r\n";
    }
    return lines;
}

// `request`, a GET, padded by one field to a head of exactly `size` bytes.
std::string paddedTo(const std::string& request, std::size_t size) {
    // The request as it would be with an empty X-Pad value; the two characters cut off are the
    // empty line, put back after the new field. For a request of 100 bytes this is 98 + 7 + 4 =
    // 109 bytes, so a size of 32768 takes 32659 times 'p'. The size must be no smaller than this
    // length, or the unsigned subtraction below wraps round.
    const std::string bare = request.substr(0, request.size() - 2) + "X-Pad: \r\n\r\n";
    return request.substr(0, request.size() - 2) +
           "X-Pad: " + std::string(size - bare.size(), 'p') + "\r\n\r\n";
}

struct LimitCase {
    const char* name;
    std::string request;
    int status;
    // Compared as a part of the body, not as the whole, so a fragment of the message is enough.
    const char* reason;  // in the body of a refusal
};

TEST_F(PageFront, ReadsEachRequestUpToItsLimitsAndRefusesOnePastWithTheReason) {
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    // "text=" takes 5 of the bytes: with a limit of 16384 there are 16379 times 'a', and the case
    // that adds one more sends 16385.
    const std::string largestForm = "text=" + std::string(kBodyLimit - 5, 'a');
    // get() gives two fields of its own, so kFieldLimit - 2 more reach the limit and kFieldLimit -
    // 1 pass it. "/api/state?pad=" is 15 characters, hence 8196 - 15 for the address. The NUL case
    // passes its length of 10, since the string would otherwise end at the NUL. The head that
    // never ends can be refused only by the bytes counted so far, and the length of 99999999 only
    // from the head, as no body follows it.
    const LimitCase cases[] = {
        {"the largest head", paddedTo(get("/api/state"), kHeadLimit), 200, ""},
        {"a head one byte past the limit", paddedTo(get("/api/state"), kHeadLimit + 1), 431,
         "the request's head is larger than 32768 bytes"},
        {"a head past the limit that never ends",
         "GET / HTTP/1.1\r\n" + host_ + "X-Long: " + std::string(3 * kHeadLimit, 'a'), 431,
         "the request's head is larger than 32768 bytes"},
        {"a field of 8,190 bytes", get("/api/state", "X-Long: " + std::string(8190, 'f') + "\r\n"),
         200, ""},
        {"an address of 8,196 bytes", get("/api/state?pad=" + std::string(8196 - 15, 'u')), 200,
         ""},
        {"the most fields", get("/api/state", fields(kFieldLimit - 2)), 200, ""},
        {"a field too many", get("/api/state", fields(kFieldLimit - 1)), 431,
         "the request has more than 100 header fields"},
        {"the largest body", postForm(largestForm), 202, ""},
        {"a body one byte past the limit", postForm(largestForm + "a"), 413,
         "the body is larger than 16384 bytes"},
        {"a body past the limit, refused at its head",
         post(form + "Content-Length: 99999999\r\n", ""), 413,
         "the body is larger than 16384 bytes"},
        {"a length of many digits", post(form + "Content-Length: 000000000000000006\r\n", "text=a"),
         202, ""},
        {"a length in hexadecimal", post(form + "Content-Length: 0x6\r\n", "text=a"), 400,
         "the Content-Length is not decimal digits"},
        {"a signed length", post(form + "Content-Length: +6\r\n", "text=a"), 400,
         "the Content-Length is not decimal digits"},
        {"a list of lengths", post(form + "Content-Length: 6, 6\r\n", "text=a"), 400,
         "the Content-Length is not decimal digits"},
        {"two lengths", post(form + "Content-Length: 6\r\nContent-Length: 6\r\n", "text=a"), 400,
         "a request gives its Content-Length once"},
        {"two lengths that differ",
         post(form + "Content-Length: 6\r\nContent-Length: 7\r\n", "text=a"), 400,
         "a request gives its Content-Length once"},
        {"a body in parts",
         post(form + "Transfer-Encoding: chunked\r\n", "6\r\ntext=a\r\n0\r\n\r\n"), 411,
         "a body is sent whole, with its Content-Length, not in parts"},
        {"an expectation", post(form + "Expect: 100-continue\r\nContent-Length: 6\r\n", ""), 417,
         "the server expects nothing: send the body with the head"},
        {"two hosts", get("/api/state", host_), 400, "a request names its Host once"},
        {"no host", "GET /api/state HTTP/1.1\r\n" + key_ + "\r\n", 400,
         "a request names its Host once"},
        {"a line without its CR", "GET / HTTP/1.1\n" + host_ + "\r\n", 400, "CR LF"},
        {"a CR inside a line", get("/api/state", "X-A: a\rb\r\n"), 400,
         "a line of the request's head does not end with CR LF"},
        {"a NUL inside a value", get("/api/state", std::string("X-A: a\0b\r\n", 10)), 400,
         "a header field's value holds a control character"},
        {"a field without a name", get("/api/state", ": a\r\n"), 400,
         "a header line is not NAME: VALUE"},
        {"a blank in a name", get("/api/state", "X A: a\r\n"), 400,
         "a header line is not NAME: VALUE"},
        // HTTP lets a server read a folded field as one line, and the parser does.
        {"a folded field", get("/api/state", "X-A: a\r\n b\r\n"), 200, ""},
        {"an empty first line", "\r\n" + get("/api/state"), 400,
         "the request does not begin with a method"},
        {"a version of no HTTP/1", "GET / HTTP/2.0\r\n" + host_ + "\r\n", 400,
         "does not end with HTTP/1.0 or HTTP/1.1"},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name in the
    // message tells which it was.
    for (const LimitCase& c : cases) {
        const Answer answer = exchange(c.request);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.head << answer.body;
        EXPECT_NE(answer.body.find(c.reason), std::string::npos) << c.name << ": " << answer.body;
        // A refused request may leave bytes unread, such as the body in parts after its 411. On a
        // connection kept open they would be taken for the start of the next request, so a refusal
        // has to announce the close and carry it out.
        if (c.status >= 400) {
            EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << c.name;
            EXPECT_TRUE(answer.closed) << c.name;
        }
    }
}

TEST_F(PageFront, AnswersOnlyItsOwnPageWithTheKeyAndTheToken) {
    const std::string token = "X-Panel-Token: " + kToken + "\r\n";
    // The length of 6 fits the body "text=a" that the cases send with it.
    const std::string form =
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 6\r\n";
    // Has no empty line at its end: each case adds the field it is about and then closes the head.
    const std::string bare = "GET /api/state HTTP/1.1\r\n" + host_;
    const std::string port = std::to_string(server_.port());
    // Most cases leave out or change one thing in a request that is otherwise complete, so the
    // refusal can come only from that. The raw strings hold a backslash before each quote because
    // the reason is looked for in JSON, where quotes are escaped. The two form types show how the
    // type is compared: letter case and a charset after it do not matter, but one more letter, as
    // in "urlencodedX", does.
    const LimitCase cases[] = {
        {"another host", "GET / HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n\r\n", 403,
         R"(refused: the request is for host \"attacker.example:)"},
        {"another site's page", get("/api/state", "Origin: http://attacker.example\r\n"), 403,
         R"(refused: the request comes from \"http://attacker.example\")"},
        {"localhost for the loopback address",
         "GET /api/state HTTP/1.1\r\nHost: localhost:" + port + "\r\n" + key_ + "\r\n", 200, ""},
        {"the panel without the key", bare + "\r\n", 403, "with its key"},
        {"the panel with another key", bare + "X-Panel-Key: " + std::string(32, '0') + "\r\n\r\n",
         403, "with its key"},
        {"the key in a cookie, as it once was",
         bare + "Cookie: panel-host-key-" + port + "=" + kKey + "\r\n\r\n", 403, "with its key"},
        {"the key in the address", "GET /api/state?key=" + kKey + " HTTP/1.1\r\n" + host_ + "\r\n",
         200, ""},
        {"the page's files without the key", "GET /page.js HTTP/1.1\r\n" + host_ + "\r\n", 200, ""},
        {"the page with another key",
         "GET /?key=" + std::string(32, '0') + " HTTP/1.1\r\n" + host_ + "\r\n", 403,
         "with its key"},
        {"a stream without the token", get("/api/events"), 403, "with the page's token"},
        {"an event without the token",
         "POST /api/query HTTP/1.1\r\n" + host_ + key_ + form + "\r\ntext=a", 403,
         "carries no X-Panel-Token"},
        {"an event of a form type with its character set",
         post("Content-Type: Application/X-WWW-Form-Urlencoded; charset=UTF-8\r\nContent-Length: "
              "6\r\n",
              "text=a"),
         202, ""},
        {"an event of another type",
         post("Content-Type: application/x-www-form-urlencodedX\r\nContent-Length: 6\r\n",
              "text=a"),
         400, R"(not as \"application/x-www-form-urlencodedX\")"},
        {"an event of two types",
         post(form + "Content-Type: application/x-www-form-urlencoded\r\n", "text=a"), 400,
         "an event is sent as application/x-www-form-urlencoded"},
        {"an event with its fields in the address",
         "POST /api/query?text=a HTTP/1.1\r\n" + host_ + key_ + token + form + "\r\ntext=a", 400,
         "in the body, not in the address"},
        {"an event the host cannot read", postForm("text=a%00b"), 400, "NUL byte"},
        {"an event of no kind",
         "POST /api/launch HTTP/1.1\r\n" + host_ + key_ + token + form + "\r\ntext=a", 404,
         "nothing is served at this address"},
        {"a GET of an event's address", get("/api/press"), 404,
         "nothing is served at this address"},
    };
    for (const LimitCase& c : cases) {
        const Answer answer = exchange(c.request);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.head << answer.body;
        EXPECT_NE(answer.body.find(c.reason), std::string::npos) << c.name << ": " << answer.body;
    }
}

TEST_F(PageFront, ThePageCarriesItsTokenAndEveryAnswerWhatTheBrowserMayDoWithIt) {
    const Answer page = exchange("GET / HTTP/1.1\r\n" + host_ + "\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("content=\"" + kToken + "\""), std::string::npos);
    EXPECT_EQ(page.head.find("Set-Cookie"), std::string::npos) << page.head;
    // The second answer is for an address other than the page's, so headers set for the page alone
    // would not pass.
    for (const Answer& answer : {page, exchange(get("/nowhere"))}) {
        EXPECT_NE(
            answer.head.find("Content-Security-Policy: default-src 'none'; script-src 'self'"),
            std::string::npos)
            << answer.head;
        EXPECT_NE(answer.head.find("X-Frame-Options: DENY"), std::string::npos);
        EXPECT_NE(answer.head.find("Cache-Control: no-store"), std::string::npos);
    }
}

TEST_F(PageFront, ABrowserRefusedAPageIsShownAPageThatSaysWhatToDoWithEveryTextEscaped) {
    // The text/html in this field is what gets a refusal as a page: the last request of this test,
    // sent without it, is refused in JSON.
    const std::string browser = "Accept: text/html,application/xhtml+xml,*/*;q=0.8\r\n";
    const std::string port = std::to_string(server_.port());
    const Answer wrongKey =
        exchange("GET /?key=" + std::string(32, '0') + " HTTP/1.1\r\n" + host_ + browser + "\r\n");
    EXPECT_EQ(wrongKey.status, 403);
    EXPECT_NE(wrongKey.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(wrongKey.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    EXPECT_NE(wrongKey.body.find("refused: the page opens only at the address panel-host serve "
                                 "printed, with its key (http://127.0.0.1:" +
                                 port + "/?key=...)"),
              std::string::npos)
        << wrongKey.body;
    // The page shows the address a second time, here with the single character … where the message
    // above has three dots.
    EXPECT_NE(wrongKey.body.find("<code>http://127.0.0.1:" + port + "/?key=…</code>"),
              std::string::npos)
        << wrongKey.body;
    EXPECT_EQ(wrongKey.body.find("<script"), std::string::npos);
    // What another Host names reaches the page as text only.
    const Answer elsewhere = exchange("GET / HTTP/1.1\r\nHost: <script>x</script>&\"':" + port +
                                      "\r\n" + browser + "\r\n");
    EXPECT_EQ(elsewhere.status, 403);
    EXPECT_EQ(elsewhere.body.find("<script>"), std::string::npos) << elsewhere.body;
    // All five characters that mean something in HTML are in that Host, each expected as its
    // entity: < > & \" and '.
    EXPECT_NE(elsewhere.body.find("&lt;script&gt;x&lt;/script&gt;&amp;&quot;&#39;:" + port),
              std::string::npos)
        << elsewhere.body;
    // The page's own requests, and a request that takes no page, get JSON.
    const Answer api =
        exchange("GET /api/state HTTP/1.1\r\n" + host_ + browser + "X-Panel-Key: 0\r\n\r\n");
    EXPECT_EQ(api.status, 403);
    // rfind with position 0 can match only at the start, so this asks whether the body begins with
    // the text. The request did accept HTML, so here the address decides the form of the answer.
    EXPECT_EQ(api.body.rfind("{\"error\":\"refused: ", 0), 0u) << api.body;
    const Answer plain = exchange("GET /?key=0 HTTP/1.1\r\n" + host_ + "\r\n");
    EXPECT_EQ(plain.body.rfind("{\"error\":", 0), 0u) << plain.body;
}

TEST_F(PageFront, GivesTheSessionsScriptWithTheKeyUnderItsName) {
    // The blank and both quotes each become an underscore in the file's name: bay, two
    // underscores, session, one underscore, .script. A quote left as it is would end the quoted
    // filename in the header early.
    feed_.beginRecord("bay \"session\".script");
    feed_.addRecord("# a session\n");
    // The byte E9 is a letter in ISO 8859-1 but not valid UTF-8 on its own. It must come back
    // unchanged, which is why the answer names that character set.
    feed_.addRecord("revertive 13 40 CAM \xe9\nexpect-end\n");
    const Answer record = exchange(get("/api/record"));
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.body, "# a session\nrevertive 13 40 CAM \xe9\nexpect-end\n");
    EXPECT_NE(record.head.find("Content-Type: text/plain; charset=iso-8859-1"), std::string::npos);
    EXPECT_NE(
        record.head.find("Content-Disposition: attachment; filename=\"bay__session_.script\""),
        std::string::npos)
        << record.head;
    EXPECT_EQ(exchange("GET /api/record HTTP/1.1\r\n" + host_ + "\r\n").status, 403);
}

TEST_F(PageFront, StartsThePanelAgainOnlyWhileTheHostOffersItAndForThePagesPost) {
    const std::string head = "POST /api/restart HTTP/1.1\r\n" + host_ + key_ +
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    // Built from the same head as the two refused requests further down, which differ from it only
    // in the missing token and in the body.
    const std::string restart = head + "X-Panel-Token: " + kToken + "\r\nContent-Length: 0\r\n\r\n";
    const Answer early = exchange(restart);
    EXPECT_EQ(early.status, 409);
    EXPECT_NE(early.body.find("only once its process has ended"), std::string::npos);
    feed_.offerRestart(true);
    EXPECT_EQ(exchange(head + "Content-Length: 0\r\n\r\n").status, 403);  // no token
    EXPECT_EQ(
        exchange(head + "X-Panel-Token: " + kToken + "\r\nContent-Length: 3\r\n\r\nx=1").status,
        400);
    // Neither refused request may have left a restart behind for the host to take.
    EXPECT_FALSE(feed_.takeRestart());
    const Answer asked = exchange(restart);
    EXPECT_EQ(asked.status, 202) << asked.body;
    EXPECT_TRUE(feed_.takeRestart());
    // Taking the request clears it, so one POST starts the panel once.
    EXPECT_FALSE(feed_.takeRestart());
    feed_.requestStop();
    EXPECT_EQ(exchange(restart).status, 409);
}

TEST_F(PageFront, AKeptConnectionCarriesItsRequestsUpToItsLimitThenCloses) {
    Client client(server_.port());
    ASSERT_TRUE(client.connected());
    // Two requests in one write are answered in turn.
    client.send(get("/api/state") + get("/page.css"));
    // The first read may already hold the second answer; it stays in the Client's buffer for the
    // next call.
    EXPECT_EQ(client.read().status, 200);
    EXPECT_EQ(client.read().status, 200);
    // Counts from 3 because two requests are already answered, and stops one short of the limit.
    // With a limit of 5 it would send the third and fourth, and the request after the loop would
    // be the fifth.
    for (std::size_t i = 3; i < PageSession::kRequestsPerConnection; ++i) {
        client.send(get("/api/state"));
        const Answer answer = client.read();
        // ASSERT, since once the connection has closed early every later read would fail as well.
        ASSERT_EQ(answer.status, 200) << "request " << i;
        ASSERT_EQ(answer.head.find("Connection: close"), std::string::npos) << "request " << i;
    }
    client.send(get("/api/state"));
    const Answer last = client.read();
    EXPECT_EQ(last.status, 200);
    EXPECT_NE(last.head.find("Connection: close"), std::string::npos) << last.head;
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(PageFront, ConnectionsThatCloseAfterARefusalPushOutNoneThatWait) {
    Client waiting(server_.port());
    ASSERT_TRUE(waiting.connected());
    const std::string request = get("/api/state");
    // The first 20 bytes, "GET /api/state HTTP/", are an unfinished head, so the server has to
    // hold this connection while it waits for the rest.
    waiting.send(request.substr(0, 20));
    // More refused than the room of those that close holds, each read on
    // for a moment after its answer.
    std::vector<std::unique_ptr<Client>> refused;
    for (std::size_t i = 0; i < kClosingLimit + 8; ++i) {
        // The vector keeps the test's end of each connection open, so that those refused pile up
        // on the server's side instead of going away one by one.
        refused.push_back(std::make_unique<Client>(server_.port()));
        refused.back()->send("GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(refused.back()->read().status, 400) << i;
    }
    // An answer to the rest proves that the connection was held all along: had it been pushed out,
    // these bytes would reach no one.
    waiting.send(request.substr(20));
    EXPECT_EQ(waiting.read().status, 200);
}

TEST_F(PageFront, StreamsFollowTheFeedUpToTheirLimitAndAClosedOneFreesItsPlace) {
    const std::string stream = get("/api/events?token=" + kToken);
    std::vector<std::unique_ptr<Client>> pages;
    for (int i = 0; i < PageServer::kStreamLimit; ++i) {
        pages.push_back(std::make_unique<Client>(server_.port()));
        pages.back()->send(stream);
        // Waiting for the first event makes sure that this stream has its place before the next
        // one asks, so the request after the loop is surely the one too many.
        ASSERT_TRUE(pages.back()->readUntil("event: state\ndata: {\"host\":")) << "stream " << i;
    }
    Client beyond(server_.port());
    beyond.send(stream);
    const Answer refused = beyond.read();
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("16 pages follow the panel already"), std::string::npos);
    // Added once the streams are open, so it can reach them only by being sent on to each.
    feed_.addLine(TraceKind::host, "a line for every page");
    for (const auto& page : pages) {
        EXPECT_TRUE(page->readUntil("\"text\":\"a line for every page\""));
    }
    pages.pop_back();  // the page goes: its place is free in a moment
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitLimitSeconds());
    Answer again;
    // The server learns of the closed page in its own time, so a 503 is tried again after 20 ms
    // until the limit. Each try is a new connection, and read() returns at the stream's head
    // because that gives no Content-Length.
    while (again.status != 200 && std::chrono::steady_clock::now() < until) {
        Client page(server_.port());
        page.send(stream);
        again = page.read();
        std::this_thread::sleep_for(std::chrono::milliseconds(again.status == 200 ? 0 : 20));
    }
    EXPECT_EQ(again.status, 200);
    EXPECT_NE(again.head.find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_NE(again.head.find("Transfer-Encoding: chunked"), std::string::npos);
}

TEST(PageServerWithoutAKey, WarnsThatEveryUserOfTheMachineMayOpenThePage) {
    LiveFeed feed;
    PageServer server(feed, readListenAddress("127.0.0.1:0").address, PageSecrets{kToken, ""});
    std::string error;
    ASSERT_TRUE(server.bind(error)) << error;
    // Starts after bind, so only what start() writes is caught; as the whole text is compared, one
    // more line on stderr would fail the test.
    testing::internal::CaptureStderr();
    server.start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "panel-host: warning: --no-key: the page opens without a key; every user of this "
              "machine can open it and work the panel\n");
    EXPECT_EQ(server.pageAddress(), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    feed.close();
    server.stop();
}

}  // namespace
}  // namespace vorn::panelhost
