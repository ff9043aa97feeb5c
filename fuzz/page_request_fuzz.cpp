// The requests of serve's page, fuzzed: read by Beast's parser with the
// server's own limits and refusals (serve/page_request.h), from the bytes as
// a connection gives them, then its body read as a form and as the event its
// address names. A request read whole lies within what was received and
// within the limits, reads the same when its bytes come in other pieces and
// from exactly its own bytes; a refusal is a 4xx with its reason; a request
// that does not come whole fits the limits; a form read must read back the
// same from its fields written again; an event read must be one the host
// could deliver, and read back the same from its record to the panel's
// process.
// GCC with the sanitizers takes an optional of Beast's parser, read in a
// synchronous read, for one that may be used unset; it is set wherever it is
// read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "fuzz_check.h"
#include "serve/page_event.h"
#include "serve/page_request.h"

namespace {

using vorn::panelhost::FormReading;
using vorn::panelhost::HostEvent;
using vorn::panelhost::PageEventReading;
using vorn::panelhost::PageRequest;
using vorn::panelhost::PageRequestParser;
using vorn::panelhost::PanelOutline;
using vorn::panelhost::Refusal;
namespace http = boost::beast::http;
namespace event = vorn::panelhost::event;

const PanelOutline& outline() {
    static const PanelOutline known = [] {
        PanelOutline made;
        made.controls = {{"1", "Sources"}, {"1", "WFM_Mon"}, {"2", "x"}};
        made.lists = {{"1", "Sources"}};
        return made;
    }();
    return known;
}

// The fields written again as a body: every byte as %XX.
std::string written(const FormReading& form) {
    std::string body;
    for (const auto& [name, value] : form.fields) {
        body += body.empty() ? "" : "&";
        for (const std::string* text : {&name, &value}) {
            for (const char c : *text) {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
                body += escape;
            }
            body += text == &name ? "=" : "";
        }
    }
    return body;
}

void checkForm(std::string_view body) {
    const FormReading form = vorn::panelhost::readForm(body);
    if (!form.error.empty()) {
        return;
    }
    const FormReading again = vorn::panelhost::readForm(written(form));
    VORN_FUZZ_CHECK(again.error.empty());
    VORN_FUZZ_CHECK(again.fields == form.fields);
}

void checkEvent(std::string_view kind, std::string_view body) {
    const FormReading form = vorn::panelhost::readForm(body);
    if (!form.error.empty()) {
        return;
    }
    const PageEventReading reading = vorn::panelhost::readPageEvent(kind, form.fields, outline());
    if (!reading.error.empty()) {
        return;
    }
    VORN_FUZZ_CHECK(reading.event.has_value());
    const HostEvent& read = *reading.event;
    if (const auto* button = std::get_if<event::Button>(&read)) {
        const auto& known = kind == "pick" ? outline().lists : outline().controls;
        VORN_FUZZ_CHECK(known.count({button->panel, button->id}) == 1);
    } else if (const auto* tick = std::get_if<event::Tick>(&read)) {
        VORN_FUZZ_CHECK(tick->ms >= 0);
    } else if (const auto* revertive = std::get_if<event::Revertive>(&read)) {
        VORN_FUZZ_CHECK(revertive->text.find('\0') == std::string::npos);
    } else {
        const auto* query = std::get_if<event::Query>(&read);
        VORN_FUZZ_CHECK(query != nullptr && query->text &&
                        query->text->find('\0') == std::string::npos);
    }
    const vorn::panelhost::EventReading back =
        vorn::panelhost::eventOfRecord(vorn::panelhost::eventRecordOf(read));
    VORN_FUZZ_CHECK(back.problem.empty() && back.event == read);
}

// The event an address names: /api/KIND.
std::string_view kindOf(std::string_view target) {
    static constexpr std::string_view kApi = "/api/";
    const std::string_view path = target.substr(0, target.find('?'));
    return path.substr(0, kApi.size()) == kApi ? path.substr(kApi.size()) : std::string_view();
}

// The bytes of the input as a connection gives them: in reads of at most
// `block` bytes, then the end.
class InputStream {
  public:
    InputStream(std::string_view input, std::size_t block) : input_(input), block_(block) {}

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
        error = {};
        if (input_.empty()) {
            error = boost::asio::error::eof;
            return 0;
        }
        const std::size_t size = boost::asio::buffer_copy(
            buffers, boost::asio::buffer(input_.data(), std::min(block_, input_.size())));
        input_.remove_prefix(size);
        return size;
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        boost::system::error_code error;
        const std::size_t size = read_some(buffers, error);
        if (error) {
            throw boost::system::system_error(error);
        }
        return size;
    }

  private:
    std::string_view input_;
    std::size_t block_;
};

// A request as serve's connections read it: the head first, checked whole,
// then the body.
struct Reading {
    enum class Outcome { whole, refused, incomplete };
    Outcome outcome = Outcome::incomplete;
    Refusal refusal;
    std::size_t headSize = 0;
    std::size_t used = 0;  // the head and the body
    PageRequest request;
};

Reading failed(const boost::system::error_code& error) {
    Reading reading;
    if (const std::optional<Refusal> refusal = vorn::panelhost::refusalOfError(error)) {
        reading.outcome = Reading::Outcome::refused;
        reading.refusal = *refusal;
    }
    return reading;
}

Reading readRequest(std::string_view input, std::size_t block) {
    InputStream stream(input, block);
    boost::beast::flat_buffer buffer;
    PageRequestParser parser;
    vorn::panelhost::limitParser(parser);
    boost::system::error_code error;
    Reading reading;
    reading.headSize = http::read_header(stream, buffer, parser, error);
    if (error) {
        return failed(error);
    }
    if (const std::optional<Refusal> refusal =
            vorn::panelhost::refusalOfHead(parser, reading.headSize)) {
        reading.outcome = Reading::Outcome::refused;
        reading.refusal = *refusal;
        return reading;
    }
    reading.used = reading.headSize + http::read(stream, buffer, parser, error);
    if (error) {
        return failed(error);
    }
    reading.outcome = Reading::Outcome::whole;
    reading.request = parser.release();
    return reading;
}

bool sameRequest(const Reading& one, const Reading& other) {
    const auto fields = [](const PageRequest& request) {
        std::string all;
        for (const auto& field : request) {
            all += std::string(field.name_string()) + ":" + std::string(field.value()) + "\n";
        }
        return all;
    };
    return other.outcome == Reading::Outcome::whole && one.used == other.used &&
           one.headSize == other.headSize && one.request.method() == other.request.method() &&
           one.request.target() == other.request.target() &&
           one.request.version() == other.request.version() &&
           fields(one.request) == fields(other.request) &&
           one.request.body() == other.request.body();
}

void checkWhole(std::string_view received, const Reading& reading) {
    const PageRequest& request = reading.request;
    VORN_FUZZ_CHECK(reading.used <= received.size());
    VORN_FUZZ_CHECK(reading.headSize <= vorn::panelhost::kHeadLimit);
    VORN_FUZZ_CHECK(request.body().size() <= vorn::panelhost::kBodyLimit);
    VORN_FUZZ_CHECK(reading.used == reading.headSize + request.body().size());
    VORN_FUZZ_CHECK(received.substr(reading.headSize - 4, 4) == "\r\n\r\n");
    VORN_FUZZ_CHECK(static_cast<std::size_t>(std::distance(request.begin(), request.end())) <=
                    vorn::panelhost::kFieldLimit);
    VORN_FUZZ_CHECK(request.count(http::field::host) == 1);
    VORN_FUZZ_CHECK(request.count(http::field::transfer_encoding) == 0);
    // The same from other pieces, and from exactly its own bytes.
    VORN_FUZZ_CHECK(sameRequest(reading, readRequest(received, 7 + received.size() % 61)));
    VORN_FUZZ_CHECK(
        sameRequest(reading, readRequest(received.substr(0, reading.used), 1 + reading.used % 97)));
    checkEvent(kindOf(std::string_view(request.target())), request.body());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const Reading reading = readRequest(received, received.size() + 1);
    switch (reading.outcome) {
        case Reading::Outcome::whole:
            checkWhole(received, reading);
            break;
        case Reading::Outcome::refused:
            VORN_FUZZ_CHECK(reading.refusal.status >= 400 && reading.refusal.status < 500);
            VORN_FUZZ_CHECK(!reading.refusal.reason.empty());
            VORN_FUZZ_CHECK(readRequest(received, 7 + size % 61).outcome !=
                            Reading::Outcome::whole);
            break;
        case Reading::Outcome::incomplete:
            VORN_FUZZ_CHECK(size < vorn::panelhost::kHeadLimit + vorn::panelhost::kBodyLimit);
            VORN_FUZZ_CHECK(readRequest(received, 7 + size % 61).outcome !=
                            Reading::Outcome::whole);
            break;
    }
    checkForm(received);
    return 0;
}
