// The script reader of panel-host (the language of run, the prompt and
// validate's replays) on any bytes, one line of the input a line of the
// script, played on a small panel of the test's own on a small bay. Checked
// for each line: its outcome is one of the three, and a line that cannot be
// read delivers no event to the panel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/facility.h"
#include "host/session.h"
#include "host/trace.h"
#include "script/script.h"
#include "vorn/callback_reason.h"

namespace {

using namespace vorn::panelhost;

// Lines of an input played, at most, so that each input runs briefly.
constexpr int kLinesPlayed = 200;

// A panel that shows its layout, asks for its controls, starts a timer at a
// press, answers every parent query, and closes with AS.
class SmallPanel : public vorn_client_callback {
  public:
    explicit SmallPanel(PanelHost* host) : host_(host) {
        send("PS '1' 'small.vorn_ui'");
        handBack(send("XI '1' ''"));
    }
    ~SmallPanel() override { send("AS"); }

    char* callback(void* data, int reason) override {
        if (reason == BUTTON) {
            send("ET 1 100");
        } else if (reason == TIMER) {
            send("ET 1");
        } else if (reason == PARENT_QUERY) {
            char* block = new char[3];
            std::memcpy(block, "ok", 3);
            return block;
        } else if (reason == RELEASE_TEXT) {
            delete[] static_cast<char*>(data);
        }
        return nullptr;
    }

  private:
    const char* send(const char* command) {
        return host_ == nullptr ? nullptr : host_->call(command, COMMAND);
    }
    void handBack(const char* reply) {
        if (host_ != nullptr && reply != nullptr) {
            host_->call(reply, RELEASE);
        }
    }

    PanelHost* host_;
};

vorn_client_callback* smallFactory(PanelHost* host, const char* /*folder*/) {
    return new SmallPanel(host);
}

const Facility& smallBay() {
    static const Facility facility = [] {
        std::istringstream in(
            "name 11 0 1 one\n"
            "router 13\n"
            "crosspoint 13 40 1\n"
            "control 1 Sources select=-1\n"
            "control 1 alm_1 value=0\n"
            "list 1 Sources 11 0\n"
            "query _events\n");
        return readFacility(in, "small");
    }();
    return facility;
}

// Plays the lines of `text`, with what they write going to `nowhere`.
void play(std::string_view text, std::FILE* nowhere) {
    Trace trace(nowhere, TraceStyle::none);
    Session session(smallFactory, smallBay(), trace);
    ScriptRunner runner(session, trace);
    runner.setHelpOutput(nowhere);
    if (!session.deliver(event::Load{"bay"}).built) {
        return;
    }
    std::size_t start = 0;
    for (int line = 1; line <= kLinesPlayed && start <= text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::uint64_t before = session.eventNumber();
        const std::string_view lineText = text.substr(start, end - start);
        const ScriptRunner::Outcome outcome = runner.runLine(lineText, Location{"fuzz", line});
        VORN_FUZZ_CHECK(outcome == ScriptRunner::Outcome::done ||
                        outcome == ScriptRunner::Outcome::failed ||
                        outcome == ScriptRunner::Outcome::wrongInput);
        // The check of a script before it runs finds exactly the lines that
        // cannot be read.
        VORN_FUZZ_CHECK((outcome == ScriptRunner::Outcome::wrongInput) ==
                        !ScriptRunner::problemOf(lineText).empty());
        if (outcome == ScriptRunner::Outcome::wrongInput) {
            VORN_FUZZ_CHECK(session.eventNumber() == before);
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* const nowhere = std::fopen("/dev/null", "w");
    if (nowhere == nullptr) {
        return 0;
    }
    play(std::string_view(reinterpret_cast<const char*>(data), size), nowhere);
    std::fclose(nowhere);
    return 0;
}
