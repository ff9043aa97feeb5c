// The script reader of panel-host (the language of run, the prompt and
// validate's replays) on any bytes: the input read as a script file, with
// the limits of every file of lines made small enough for a fuzz input to
// reach them, then each line of it played on a small panel of the test's own
// on a small bay. Checked: the file gives the input's lines, as far as its
// first line past the limit, which it names, or none when it is too large;
// and for each line, its outcome is one of the three, and a line that cannot
// be read delivers no event to the panel.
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
#include "script/script_file.h"
#include "vorn/callback_reason.h"

namespace {

using namespace vorn::panelhost;

// Lines of an input played, at most, so that each input runs briefly.
constexpr int kLinesPlayed = 200;

// The real limits, made small: 256 bytes a line, 16 KiB a file.
constexpr LineLimits kSmallLimits{kMostLineBytes >> 14, kMostFileBytes >> 14};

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

// Reads `text` as a script file: it gives the lines of the text up to the
// first longer than the limit, which it names, or nothing of a text larger
// than the limit.
ScriptFile readChecked(const std::string& text) {
    std::istringstream in(text);
    ScriptReading reading = readScriptFrom(in, "fuzz", kSmallLimits);
    if (text.size() > kSmallLimits.mostFileBytes) {
        VORN_FUZZ_CHECK(reading.problem && reading.problem->line == 0);
        return ScriptFile("fuzz");
    }
    std::size_t start = 0;
    std::size_t at = 0;
    for (; start < text.size(); ++at) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > kSmallLimits.mostLineBytes) {
            VORN_FUZZ_CHECK(reading.problem && reading.problem->line == static_cast<int>(at + 1));
            break;
        }
        std::string_view line = std::string_view(text).substr(start, end - start);
        if (at == 0 && line.substr(0, 3) == "\xef\xbb\xbf") {
            line.remove_prefix(3);  // a byte-order mark is no part of the first line
        }
        VORN_FUZZ_CHECK(at < reading.script.lineCount() && reading.script.line(at) == line);
        start = end + 1;
    }
    VORN_FUZZ_CHECK(reading.script.lineCount() == at);
    VORN_FUZZ_CHECK(reading.problem.has_value() == (start < text.size()));
    return std::move(reading.script);
}

// Plays the lines of `script`, with what they write going to `nowhere`.
void play(const ScriptFile& script, std::FILE* nowhere) {
    Trace trace(nowhere, nowhere, TraceStyle::none);
    Session session(smallFactory, smallBay(), trace);
    ScriptRunner runner(session, trace);
    runner.setHelpOutput(nowhere);
    if (!session.deliver(event::Load{"bay"}).built) {
        return;
    }
    const std::size_t lines = std::min<std::size_t>(script.lineCount(), kLinesPlayed);
    for (std::size_t at = 0; at < lines; ++at) {
        const std::uint64_t before = session.eventNumber();
        const std::string_view lineText = script.line(at);
        const ScriptRunner::Outcome outcome =
            runner.runLine(lineText, Location{"fuzz", static_cast<int>(at + 1)});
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
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* const nowhere = std::fopen("/dev/null", "w");
    if (nowhere == nullptr) {
        return 0;
    }
    play(readChecked(std::string(reinterpret_cast<const char*>(data), size)), nowhere);
    std::fclose(nowhere);
    return 0;
}
