// The requests of serve's page, fuzzed: where a request ends (or why it is
// refused) from the bytes received, then its body read as a form and as the
// event its address names. The frame must lie within what was received and
// within the limits, and read the same from exactly its own bytes; a form
// read must read back the same from its fields written again; an event read
// must be one the host could deliver.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "serve/page_event.h"
#include "serve/request_frame.h"

namespace {

using vorn::panelhost::FormReading;
using vorn::panelhost::PageEvent;
using vorn::panelhost::PageEventReading;
using vorn::panelhost::PanelOutline;
using vorn::panelhost::RequestFrame;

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
    const PageEvent& event = reading.event;
    switch (event.kind) {
        case PageEvent::Kind::press:
            VORN_FUZZ_CHECK(outline().controls.count({event.panel, event.id}) == 1);
            break;
        case PageEvent::Kind::pick:
            VORN_FUZZ_CHECK(outline().lists.count({event.panel, event.id}) == 1);
            break;
        case PageEvent::Kind::tick:
            VORN_FUZZ_CHECK(event.number >= 0);
            break;
        case PageEvent::Kind::revertive:
        case PageEvent::Kind::query:
            VORN_FUZZ_CHECK(event.text.find('\0') == std::string::npos);
            break;
    }
}

// The last word of the request's address: /api/KIND.
std::string_view kindOf(std::string_view request) {
    const std::size_t start = request.find("/api/");
    if (start == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = request.substr(start + 5);
    return rest.substr(0, rest.find_first_of(" ?\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const RequestFrame frame = vorn::panelhost::readRequestFrame(received);
    switch (frame.state) {
        case RequestFrame::State::whole: {
            VORN_FUZZ_CHECK(frame.size() <= size);
            VORN_FUZZ_CHECK(frame.headSize <= vorn::panelhost::kHeadLimit);
            VORN_FUZZ_CHECK(frame.bodySize <= vorn::panelhost::kBodyLimit);
            VORN_FUZZ_CHECK(received.substr(frame.headSize - 4, 4) == "\r\n\r\n");
            const RequestFrame alone =
                vorn::panelhost::readRequestFrame(received.substr(0, frame.size()));
            VORN_FUZZ_CHECK(alone.state == RequestFrame::State::whole);
            VORN_FUZZ_CHECK(alone.size() == frame.size());
            checkEvent(kindOf(received.substr(0, frame.headSize)),
                       received.substr(frame.headSize, frame.bodySize));
            break;
        }
        case RequestFrame::State::refused:
            VORN_FUZZ_CHECK(frame.status >= 400 && frame.status < 500);
            VORN_FUZZ_CHECK(!frame.reason.empty());
            break;
        case RequestFrame::State::incomplete:
            VORN_FUZZ_CHECK(size < vorn::panelhost::kHeadLimit + vorn::panelhost::kBodyLimit);
            break;
    }
    checkForm(received);
    return 0;
}
