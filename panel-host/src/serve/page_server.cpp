/*
 * Decides what each request gets, and carries the live feed to the pages. The connections hand
 * every request they read to answer(), which checks the sender first and then picks by method and
 * path: a built-in file, the view, a stream, the record, or a POST that must pass the token check
 * before it reaches the feed. A stream's answer carries a source, called repeatedly, that waits on
 * the feed and keeps its own cursor. The streams share one counter, which bounds their number and
 * which stop() watches. bind() comes before start() and pageAddress(), because the port is known
 * only then.
 */
#include "serve/page_server.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "serve/page_assets.h"
#include "serve/page_connections.h"
#include "serve/page_event.h"
#include "serve/refused_page.h"
#include "text/json.h"

namespace vorn::panelhost {

namespace {

// A quiet stream gets a comment this often, so that a page that cannot take
// it is noticed; and its thread looks this often whether its page has gone,
// so that its place is free at once.
constexpr auto kStreamPulse = std::chrono::seconds(15);
constexpr auto kHangUpLook = std::chrono::milliseconds(100);
// How long the pages get at a stop to take their last update.
constexpr auto kLastUpdateGrace = std::chrono::seconds(1);

constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr char kKeyField[] = "X-Panel-Key";
constexpr char kTokenField[] = "X-Panel-Token";
// The closing slash counts: "/api" alone is not under this prefix, so the rules for keys and for
// refusals treat it like an address of the page.
constexpr std::string_view kPanelPaths = "/api/";

// Equal texts, compared in a time that does not tell where they differ.
bool sameSecret(std::string_view given, std::string_view secret) {
    // An empty secret equals nothing, not even an empty text, so a secret left unset does not let
    // in a request that gives none. Equal sizes also keep given[i] in range below.
    if (given.size() != secret.size() || secret.empty()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // XOR leaves the bits in which two bytes differ and OR keeps them: '3' (0x33) against '1'
        // (0x31) leaves 0x02, which no later byte clears. The loop runs to the end in every case.
        differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return differ == 0;
}

// The result points into the request, which must outlive it. A field that was not sent reads as
// empty, just like one sent with no value; keyOpens uses find() where that difference matters.
std::string_view fieldOf(const PageRequest& request, std::string_view name) {
    return std::string_view(request[boost::beast::string_view(name.data(), name.size())]);
}

// The result points into target.query, so the target must outlive it. A missing field reads as
// empty, which sameSecret refuses.
std::string_view queryValue(const RequestTarget& target, const std::string& name) {
    const auto found = target.query.find(name);
    return found == target.query.end() ? std::string_view() : std::string_view(found->second);
}

// The media type of a Content-Type, without its parameters, in lower case.
std::string mediaType(std::string_view contentType) {
    // With no ';' the whole text is taken. "Text/HTML ; charset=utf-8" is cut to "Text/HTML ",
    // loses its trailing space and ends as "text/html".
    std::string type(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.pop_back();
    }
    for (char& c : type) {
        // The inner cast is needed because tolower is undefined for a negative char other than
        // EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return type;
}

// The page's files, built into the program; the page with its token.
std::optional<PageAnswer> pageFile(std::string_view path, const std::string& token) {
    if (path == "/") {
        static const std::string kMark = "@PANEL_TOKEN@";
        // The page is copied for each request because the token is written into the copy. Only the
        // first mark is replaced, and a page without one goes out as it is.
        std::string page(pageHtml());
        const std::size_t mark = page.find(kMark);
        if (mark != std::string::npos) {
            page.replace(mark, kMark.size(), token);
        }
        return PageAnswer{pageResponse(200, "text/html; charset=utf-8", std::move(page)), nullptr};
    }
    if (path == "/page.css") {
        return PageAnswer{pageResponse(200, "text/css; charset=utf-8", std::string(pageStyle())),
                          nullptr};
    }
    if (path == "/page.js") {
        return PageAnswer{
            pageResponse(200, "text/javascript; charset=utf-8", std::string(pageScript())),
            nullptr};
    }
    // The icon, at the address a browser looks for it too.
    if (path == "/favicon.svg" || path == "/favicon.ico") {
        return PageAnswer{pageResponse(200, "image/svg+xml", std::string(pageIcon())), nullptr};
    }
    return std::nullopt;
}

// The event a POST's address names (/api/KIND); empty for none.
std::string_view eventKindOf(std::string_view path) {
    static constexpr std::string_view kKinds[] = {"press", "pick",  "revertive",
                                                  "route", "query", "tick"};
    if (path.substr(0, kPanelPaths.size()) != kPanelPaths) {
        return {};
    }
    // A path that got this far has at least five characters, so this substr cannot throw. The rest
    // must equal a known kind in full: "/api/press/" leaves "press/", which matches none.
    const std::string_view kind = path.substr(kPanelPaths.size());
    for (const std::string_view known : kKinds) {
        if (kind == known) {
            return kind;
        }
    }
    return {};
}

// Whether a request is a browser's for a page: a GET outside /api/ that
// takes HTML.
bool asksForAPage(const PageRequest& request, const RequestTarget& target) {
    const std::string_view accept = request[http::field::accept];
    return request.method() == http::verb::get &&
           target.path.substr(0, kPanelPaths.size()) != kPanelPaths &&
           accept.find("text/html") != std::string_view::npos;
}

// A file name as a Content-Disposition may carry it quoted: only letters,
// digits and ".-_", any other byte as '_'.
std::string plainFileName(std::string_view name) {
    std::string plain(name);
    for (char& c : plain) {
        // A quote or a line end becomes '_' as well, so a name cannot end the quoted string or the
        // header line it is put in: a "b".txt turns into a__b_.txt.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            c = '_';
        }
    }
    return plain;
}

// A trace event with the lines of `update`, and a state event with its view,
// as server-sent events; empty when there is neither.
std::string streamMessages(const LiveFeed::Update& update) {
    std::string messages;
    if (!update.lines.empty()) {
        std::string lines = "[";
        for (const FeedLine& line : update.lines) {
            // The text starts as "[", so a size of 1 marks the first line, which gets no comma
            // before it.
            lines += lines.size() > 1 ? ",{\"n\":" : "{\"n\":";
            lines += std::to_string(line.number);
            // The count of skipped lines is told once, on the first line sent after the gap.
            if (&line == &update.lines.front() && update.skipped > 0) {
                lines += ",\"skipped\":" + std::to_string(update.skipped);
            }
            lines += ",\"kind\":" + jsonString(kindName(line.kind)) +
                     ",\"text\":" + jsonString(line.text) + "}";
        }
        // The id is the number of the line due next. A browser that reconnects sends it back as
        // Last-Event-ID, and streamEvents starts from there. The empty line ends the event.
        messages +=
            "event: trace\nid: " + std::to_string(update.nextLine) + "\ndata: " + lines + "]\n\n";
    }
    if (update.view) {
        // The view goes out as one data line, so it must hold no line break: the browser would
        // read what follows one as another field. This event has no id, so the resume point stays
        // that of the last trace.
        messages += "event: state\ndata: " + *update.view + "\n\n";
    }
    return messages;
}

// A place among the pages that follow the panel, freed with the last copy
// of the stream's source.
class StreamPlace {
  public:
    // Takes over a place that is counted already: streamEvents raises the counter before it builds
    // this, and only the destructor changes it here.
    explicit StreamPlace(std::atomic<int>& taken) : taken_(taken) {}
    ~StreamPlace() { --taken_; }
    StreamPlace(const StreamPlace&) = delete;
    StreamPlace& operator=(const StreamPlace&) = delete;

  private:
    std::atomic<int>& taken_;
};

}  // namespace

std::string freshSecret() {
    std::random_device device;
    std::string secret;
    for (int i = 0; i < 4; ++i) {
        char word[9];
        // Zero padding keeps the length at 32 digits whatever is drawn: 0x2a becomes "0000002a".
        // The array holds eight digits and the ending zero.
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
        secret += word;
    }
    return secret;
}

RequestTarget targetOf(std::string_view target) {
    RequestTarget read;
    const std::size_t question = target.find('?');
    // The path points into the text passed in, so the request must outlive the result. With no '?'
    // the whole text is the path; "/api/events?token=ab" gives "/api/events" and the field token.
    read.path = target.substr(0, question);
    if (question != std::string_view::npos) {
        FormReading query = readForm(target.substr(question + 1));
        // A query that cannot be read is dropped, not refused here. A key or a token inside it
        // then counts as not given.
        if (query.error.empty()) {
            read.query = std::move(query.fields);
        }
    }
    return read;
}

// The connections call back into this object, so it must stay where it is (it cannot be copied)
// and outlive them. connections_ is the last member declared and so the first destroyed, while the
// feed, the secrets and the stream counter still exist.
PageServer::PageServer(LiveFeed& feed, ListenAddress address, PageSecrets secrets)
    : feed_(feed),
      address_(std::move(address)),
      secrets_(std::move(secrets)),
      connections_(std::make_unique<PageConnections>(
          [this](const PageRequest& request) { return answer(request); })) {}

// An owner may have called stop() already. The second call skips the grace, as started_ is false
// by then, but stops the connections again, so their stop() has to bear being called twice.
PageServer::~PageServer() {
    stop();
}

bool PageServer::bind(std::string& error) {
    std::string why;
    if (connections_->listen(address_.host, address_.port, why)) {
        // The checks of Host and Origin compare with this port, so it must be the one really taken
        // and not the 0 that may have been asked for.
        port_ = connections_->port();
        return true;
    }
    error = "cannot listen on " + address_.urlHost() + ":" + std::to_string(address_.port) +
            (why.empty() ? std::string() : ": " + why);
    return false;
}

std::string PageServer::pageAddress() const {
    const std::string page = "http://" + address_.urlHost() + ":" + std::to_string(port_) + "/";
    // The key is put in unescaped, so it must consist of characters that a query carries as they
    // are, like the hexadecimal digits of freshSecret().
    return secrets_.key.empty() ? page : page + "?key=" + secrets_.key;
}

void PageServer::start() {
    if (secrets_.key.empty()) {
        std::fprintf(stderr,
                     "panel-host: warning: --no-key: the page opens without a key; every user of "
                     "this machine can open it and work the panel\n");
    }
    connections_->start();
    started_ = true;
}

void PageServer::stop() {
    if (started_) {
        const auto deadline = std::chrono::steady_clock::now() + kLastUpdateGrace;
        // A stream leaves the count when its source is destroyed, which follows soon once the feed
        // is closed, since the source then marks its part as last. If the feed is still open, the
        // streams go on and this waits out the full second. The connections must stop after the
        // wait, or the last updates would be cut off.
        while (streams_ > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        started_ = false;
    }
    connections_->stop();
}

PageAnswer PageServer::answer(const PageRequest& request) {
    const RequestTarget target = targetOf(std::string_view(request.target()));
    // The sender is checked before the address is looked at, so a stranger gets the same 403 for
    // an address that exists and for one that does not.
    if (std::optional<PageAnswer> refusal = refusalOfSender(request, target)) {
        return std::move(*refusal);
    }
    if (request.method() == http::verb::get) {
        if (std::optional<PageAnswer> file = pageFile(target.path, secrets_.token)) {
            return std::move(*file);
        }
        if (target.path == "/api/state") {
            return jsonAnswer(200, feed_.view());
        }
        if (target.path == "/api/events") {
            return streamEvents(request, target);
        }
        if (target.path == "/api/record") {
            return sessionRecord();
        }
    }
    if (request.method() == http::verb::post) {
        const std::string_view kind = eventKindOf(target.path);
        if (!kind.empty()) {
            return takeEvent(request, kind);
        }
        if (target.path == "/api/restart") {
            return takeRestart(request);
        }
    }
    // A known path with the wrong method ends here too: a GET of /api/press is answered 404.
    return refusal(request, target, 404, "nothing is served at this address");
}

PageAnswer PageServer::refusal(const PageRequest& request, const RequestTarget& target, int status,
                               std::string_view reason) const {
    if (!asksForAPage(request, target)) {
        return refusalAnswer(status, reason);
    }
    // The address is given without the key, which a refused sender must not learn from the answer.
    const std::string address = "http://" + address_.urlHost() + ":" + std::to_string(port_);
    return PageAnswer{
        pageResponse(status, "text/html; charset=utf-8", refusedPage(reason, address)), nullptr};
}

std::optional<PageAnswer> PageServer::refusalOfSender(const PageRequest& request,
                                                      const RequestTarget& target) const {
    const std::string ours = address_.urlHost() + ":" + std::to_string(port_);
    const std::string_view host = request[http::field::host];
    if (!hostIsOurs(address_, port_, host)) {
        return refusal(
            request, target, 403,
            "refused: the request is for host " + kit::quotedShown(host) + ", not for " + ours);
    }
    const auto origin = request.find(http::field::origin);
    // An absent Origin passes, since browsers leave it out of plain page loads. One that is sent
    // must match, which turns away requests that scripts of other sites make.
    if (origin != request.end() && !originIsOurs(address_, port_, origin->value())) {
        return refusal(request, target, 403,
                       "refused: the request comes from " +
                           kit::quotedShown(std::string_view(origin->value())) +
                           ", not from http://" + ours);
    }
    if (!keyOpens(request, target)) {
        return refusal(request, target, 403,
                       "refused: the page opens only at the address panel-host serve printed, "
                       "with its key (http://" +
                           ours + "/?key=...)");
    }
    return std::nullopt;
}

bool PageServer::keyOpens(const PageRequest& request, const RequestTarget& target) const {
    if (secrets_.key.empty()) {
        return true;
    }
    const bool inHead = request.find(kKeyField) != request.end();
    const bool inAddress = target.query.count("key") > 0;
    // A key that is given must be right even where none is needed, and the header wins over the
    // address when both come. With a key set, "/page.js" without one opens, "/?key=wrong" does
    // not, and "/api/state" without one does not.
    if (inHead || inAddress) {
        return sameSecret(inHead ? fieldOf(request, kKeyField) : queryValue(target, "key"),
                          secrets_.key);
    }
    return target.path.substr(0, kPanelPaths.size()) != kPanelPaths;
}

PageAnswer PageServer::streamEvents(const PageRequest& request, const RequestTarget& target) {
    // The token comes in the address because a browser's EventSource cannot set a header.
    if (!sameSecret(queryValue(target, "token"), secrets_.token)) {
        return refusalAnswer(
            403, "refused: a stream of the panel is opened by its page, with the page's token");
    }
    // Counting first and looking afterwards keeps two threads from both taking the last place.
    // fetch_add gives the count before the addition: the sixteenth stream sees 15 and stays, the
    // next sees 16, takes its count back and is refused.
    if (streams_.fetch_add(1) >= kStreamLimit) {
        --streams_;
        return refusalAnswer(
            503, std::to_string(kStreamLimit) + " pages follow the panel already; close one");
    }
    struct Cursor {
        std::uint64_t nextLine;
        std::uint64_t viewVersion;
        std::chrono::steady_clock::time_point lastWrite;
    };
    // The line a page that reconnects saw last, by the id of its last event.
    const std::uint64_t resumeLine =
        kit::wholeNumber<std::uint64_t>(fieldOf(request, "Last-Event-ID")).value_or(0);
    // The source is copied on its way to the stream's thread, so the cursor and the place are held
    // by shared pointer: all copies advance one cursor, and the place is freed once, also where
    // the stream never gets to start.
    auto cursor = std::make_shared<Cursor>(Cursor{resumeLine, 0, std::chrono::steady_clock::now()});
    auto place = std::make_shared<StreamPlace>(streams_);
    StreamSource source = [this, cursor, place]() -> StreamPart {
        const LiveFeed::Update update =
            feed_.waitForUpdate(cursor->nextLine, cursor->viewVersion, kHangUpLook);
        std::string messages = streamMessages(update);
        const auto now = std::chrono::steady_clock::now();
        // A closed feed goes on even with no messages, because the part has to tell the session
        // that it is the last.
        if (messages.empty() && !update.closed) {
            if (now - cursor->lastWrite < kStreamPulse) {
                // An empty part writes nothing; the session sees whether the page has gone and
                // calls again. If each wait lasts its full 100 ms, about 150 empty parts pass
                // before the pulse is due.
                return StreamPart{};
            }
            // A line that starts with a colon is a comment in server-sent events: the browser
            // ignores it, but writing it shows whether the connection still works.
            messages = ": the host is here\n\n";
        }
        // The cursor moves when the part is handed out, not when it is written. If the write fails
        // the stream ends, and the page resumes by the last id it received.
        cursor->nextLine = update.nextLine;
        cursor->viewVersion = update.viewVersion;
        cursor->lastWrite = now;
        return StreamPart{std::move(messages), update.closed};
    };
    // The body stays empty here; the session sends the head alone and then each part of the source
    // as a chunk.
    return PageAnswer{pageResponse(200, "text/event-stream", std::string()), std::move(source)};
}

// A POST of the page (an event, a start of the panel) carries the page's
// token and a form in its body.
std::optional<PageAnswer> PageServer::refusalOfPost(const PageRequest& request) const {
    if (!sameSecret(fieldOf(request, kTokenField), secrets_.token)) {
        return refusalAnswer(
            403, "refused: the request carries no X-Panel-Token of a page this server gave");
    }
    const std::string_view type = request[http::field::content_type];
    // Reading the field gives only its first value, so a second Content-Type is caught by the
    // count. Parameters are allowed: "application/x-www-form-urlencoded; charset=UTF-8" passes.
    if (request.count(http::field::content_type) != 1 || mediaType(type) != kFormType) {
        return refusalAnswer(400, std::string("an event is sent as ") + kFormType + ", not as " +
                                      kit::quotedShown(type));
    }
    // The raw target is searched because targetOf drops a query it cannot read. Even a bare '?' is
    // refused, so a POST has to bring its key as X-Panel-Key.
    if (std::string_view(request.target()).find('?') != std::string_view::npos) {
        return refusalAnswer(400, "an event takes its fields in the body, not in the address");
    }
    return std::nullopt;
}

PageAnswer PageServer::takeEvent(const PageRequest& request, std::string_view kind) {
    if (std::optional<PageAnswer> refused = refusalOfPost(request)) {
        return std::move(*refused);
    }
    FormReading form = readForm(request.body());
    // A form that cannot be read is put in the same shape as an event that cannot, so one check
    // below answers both with 400.
    const PageEventReading reading = form.error.empty()
                                         ? readPageEvent(kind, form.fields, feed_.outline())
                                         : PageEventReading{{}, form.error};
    if (!reading.error.empty()) {
        return refusalAnswer(400, reading.error);
    }
    // The event is dereferenced only after the error was found empty, so readPageEvent must give
    // an event whenever it gives no error.
    switch (feed_.queue(*reading.event)) {
        case LiveFeed::Queued::queued:
            // 202 says that the event waits in the queue, not that the panel has taken it.
            return jsonAnswer(202, "{\"queued\":true}");
        case LiveFeed::Queued::full:
            return refusalAnswer(
                503, std::to_string(LiveFeed::kQueueLimit) + " events wait already; try again");
        case LiveFeed::Queued::gone:
            break;
    }
    return refusalAnswer(409, "the panel is gone");
}

PageAnswer PageServer::takeRestart(const PageRequest& request) {
    if (std::optional<PageAnswer> refused = refusalOfPost(request)) {
        return std::move(*refused);
    }
    if (!request.body().empty()) {
        return refusalAnswer(400, "a start of the panel takes no field");
    }
    if (!feed_.requestRestart()) {
        return refusalAnswer(409,
                             "the panel is started again only once its process has ended, "
                             "while the host runs");
    }
    return jsonAnswer(202, "{\"restarting\":true}");
}

PageAnswer PageServer::sessionRecord() const {
    LiveFeed::Record record = feed_.record();
    // The script's texts are the host's bytes, each the character of its
    // number, as the page shows them.
    PageResponse response =
        pageResponse(200, "text/plain; charset=iso-8859-1", std::move(record.text));
    // "attachment" has the browser save the record under this name instead of showing it.
    response.set(http::field::content_disposition,
                 "attachment; filename=\"" + plainFileName(record.name) + "\"");
    return PageAnswer{std::move(response), nullptr};
}

}  // namespace vorn::panelhost
