// A whole panel on the test host, driven by a fuzzed script of host replies
// and callbacks. The script is text, one step a line (a '|' separates the
// fields of a step; a missing field is empty):
//
//   first line   <kind><folder>: kind 'a' builds a small panel with group
//                alarm handling on, 'n' builds Korvel with no host, anything
//                else builds Korvel; the rest is the panel folder. The panel
//                is built at the first step that is not a reply, so the
//                replies before it answer its start-up.
//   r<prefix>|<reply>  commands that begin with <prefix> get <reply> (the
//                      newest such rule wins)
//   d<reply>           every other command gets <reply>
//                      A reply is '-' for none (null), 'L' and a text for that
//                      text repeated to kLongReply bytes, or '=' and a text
//                      (empty included) for the text itself.
//   b<panel>|<id>|<command>   a button event; the host parses <command>
//   v<device>|<index>|<text>  a revertive
//   t<id>                     a timer tick
//   q<text>                   a parent query; an answer block is kept
//   f<k>                      hands back kept block k (modulo their number),
//                             or a null block when none is kept
//   e<k>                      event 6 (k even) or event 7, over the line's bytes
//   n<reason>                 a callback with any reason: data is null for
//                             the reasons 1 to 7, the line's bytes otherwise
//
// Any other line is skipped. The host answers nothing once it has handed
// out kReplyBudget bytes of replies. Checked throughout: the host's hand-back rules
// (TestHost::violations), that every command is one of the host command set
// in its forms, with no argument ended early, the result of each callback, the commands that
// timers and other panels' buttons give, and that "AS" ends the panel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "kit/command_reader.h"
#include "panel_library.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"

namespace {

using vorn::test::PanelLibrary;
using vorn::test::Reply;
using vorn::test::TestHost;
using vorn::test::TestPanel;

const PanelLibrary* korvel = nullptr;

// The most reply text the host hands out to one script; past it, it answers
// nothing. The panel's work grows with what it reads (a control list of
// thousands of ids, each with a long value, makes one alarm action cost
// seconds under the sanitizers); a script is to find faults, not to measure
// throughput.
constexpr std::size_t kReplyBudget = 64 * 1024;
// A long reply: past every inline buffer of the string layer and of the
// command texts.
constexpr std::size_t kLongReply = 1000;

// What the panel sees of a text: the characters before any NUL.
std::string visible(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::vector<std::string> fieldsOf(const std::string& text, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (fields.size() + 1 < count) {
        const std::size_t bar = text.find('|', from);
        if (bar == std::string::npos) {
            break;
        }
        fields.push_back(text.substr(from, bar - from));
        from = bar + 1;
    }
    fields.push_back(text.substr(from < text.size() ? from : text.size()));
    fields.resize(count);
    for (std::string& field : fields) {
        field = visible(field);
    }
    return fields;
}

// Digits with an optional '-', wrapping at 32 bits; anything else ends it.
std::int32_t numberOf(const std::string& text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    i += negative ? 1 : 0;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

Reply replyOf(const std::string& text) {
    if (text.empty() || text[0] == '-') {
        return std::nullopt;
    }
    std::string body = text.substr(1);
    if (text[0] == 'L') {
        if (body.empty()) {
            body = "x";
        }
        std::string repeated;
        while (repeated.size() < kLongReply) {
            repeated += body;
        }
        return repeated;
    }
    return body;
}

class Run {
  public:
    explicit Run(const std::string& first)
        : kind_(first.empty() ? 'k' : first[0]),
          folder_(visible(first.substr(first.empty() ? 0 : 1))) {
        host_.replyWith([this](const std::string& command) -> Reply {
            // The newest rule that matches wins.
            Reply answer = fallback_;
            for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
                if (command.compare(0, rule->first.size(), rule->first) == 0) {
                    answer = rule->second;
                    break;
                }
            }
            if (answer) {
                if (answer->size() > kReplyBudget - replied_) {
                    return std::nullopt;
                }
                replied_ += answer->size();
            }
            return answer;
        });
    }

    void step(const std::string& line) {
        if (line.empty()) {
            return;
        }
        const std::string rest = line.substr(1);
        if (line[0] == 'r') {
            const std::vector<std::string> f = fieldsOf(rest, 2);
            rules_.emplace_back(f[0], replyOf(f[1]));
            return;
        }
        if (line[0] == 'd') {
            fallback_ = replyOf(rest);
            return;
        }
        build();
        switch (line[0]) {
            case 'b':
                button(fieldsOf(rest, 3));
                break;
            case 'v': {
                const std::vector<std::string> f = fieldsOf(rest, 3);
                vorn::kit::RevertiveEventRecord record(numberOf(f[0]), numberOf(f[1]), f[2]);
                expectNull(record.data(), REVERTIVE);
                break;
            }
            case 't':
                timer(numberOf(rest));
                break;
            case 'q':
                query(visible(rest));
                break;
            case 'f':
                if (held_.empty()) {
                    expectNull(nullptr, RELEASE_TEXT);
                } else {
                    const std::size_t k = static_cast<std::uint32_t>(numberOf(rest)) % held_.size();
                    char* block = held_[k];
                    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(k));
                    expectNull(block, RELEASE_TEXT);
                }
                VORN_FUZZ_CHECK(commands().empty());
                break;
            case 'e':
                expectNull(const_cast<char*>(line.c_str()),
                           numberOf(rest) % 2 == 0 ? EVENT_6 : EVENT_7);
                VORN_FUZZ_CHECK(commands().empty());
                break;
            case 'n': {
                const int reason = numberOf(rest);
                const bool known = reason >= REVERTIVE && reason <= EVENT_7;
                char* result = callback(known ? nullptr : const_cast<char*>(line.c_str()), reason);
                VORN_FUZZ_CHECK(reason == PARENT_QUERY || result == nullptr);
                if (result != nullptr) {
                    held_.push_back(result);
                }
                if (!known) {
                    VORN_FUZZ_CHECK(commands().empty());
                }
                break;
            }
            default:
                break;
        }
        commands();
    }

    void finish() {
        build();
        while (!held_.empty()) {
            expectNull(held_.back(), RELEASE_TEXT);
            held_.pop_back();
        }
        commands();
        delete panel_;
        settle();
        const std::vector<std::string> last = commands();
        if (kind_ != 'n') {
            VORN_FUZZ_CHECK(!last.empty() && last.back() == "AS");
            if (kind_ != 'a') {
                VORN_FUZZ_CHECK(last.size() == 3 && last[0].compare(0, 3, "RU ") == 0 &&
                                last[1].compare(0, 3, "RU ") == 0);
            }
        }
    }

  private:
    void build() {
        if (panel_ != nullptr) {
            return;
        }
        if (kind_ == 'a') {
            alarmPanel_ =
                static_cast<TestPanel*>(vorn::createPanel<TestPanel>(&host_, folder_.c_str()));
            VORN_FUZZ_CHECK(alarmPanel_ != nullptr);
            alarmPanel_->switchAlarmGroupHandling(true);
            alarmPanel_->answer = folder_;
            panel_ = alarmPanel_;
        } else {
            panel_ = korvel->factory()(kind_ == 'n' ? nullptr : &host_, folder_.c_str());
            VORN_FUZZ_CHECK(panel_ != nullptr);
        }
        settle();
        commands();
    }

    char* callback(void* data, int reason) {
        char* result = panel_->callback(data, reason);
        settle();
        return result;
    }

    void expectNull(void* data, int reason) { VORN_FUZZ_CHECK(callback(data, reason) == nullptr); }

    void settle() {
        host_.settle();
        VORN_FUZZ_CHECK(host_.violations().empty());
    }

    // The commands sent since the last look, each checked for its form. A
    // panel without a host never calls.
    std::vector<std::string> commands() {
        VORN_FUZZ_CHECK(kind_ != 'n' || host_.calls().empty());
        std::vector<std::string> sent = host_.takeCommands();
        for (const std::string& command : sent) {
            vorn::kit::ReadError error;
            VORN_FUZZ_CHECK(vorn::kit::readCommand(command, error).has_value());
        }
        return sent;
    }

    void button(const std::vector<std::string>& f) {
        const std::size_t logged = alarmPanel_ != nullptr ? alarmPanel_->log.size() : 0;
        vorn::kit::ButtonEventRecord event(f[0], f[1], f[2]);
        expectNull(event.record(), BUTTON);
        const std::vector<std::string> sent = commands();
        // The head of the command, as the host's parse gives it.
        const std::string command = f[2].substr(0, f[2].find_first_of(".="));
        if (alarmPanel_ != nullptr) {
            const bool group = f[1] == "AckAll" || (f[1] == "ActionAll" && command == "alarm");
            VORN_FUZZ_CHECK(alarmPanel_->log.size() == logged + (group ? 0 : 1));
            VORN_FUZZ_CHECK(!group || sent.empty() || sent[0] == "XI '1' 'alm_'");
        } else if (f[0] != "1") {
            VORN_FUZZ_CHECK(sent.empty());
        }
    }

    void timer(std::int32_t id) {
        expectNull(vorn::kit::timerData(id), TIMER);
        const std::vector<std::string> sent = commands();
        if (alarmPanel_ == nullptr && kind_ != 'n') {
            std::vector<std::string> expected{"ET " + std::to_string(id)};
            if (id == 1) {
                expected.emplace_back("TP 'select=-1' '1' 'Sources'");
            }
            VORN_FUZZ_CHECK(sent == expected);
        }
    }

    void query(const std::string& text) {
        char* block = callback(const_cast<char*>(text.c_str()), PARENT_QUERY);
        VORN_FUZZ_CHECK(commands().empty());
        const std::string command = text.substr(0, text.find_first_of(".="));
        std::string expected;
        if (alarmPanel_ != nullptr) {
            expected = alarmPanel_->answer;
        } else if (command == "_events") {
            expected = "notify=*";
        }
        VORN_FUZZ_CHECK(expected.empty() ? block == nullptr
                                         : block != nullptr && expected == block);
        if (block != nullptr) {
            held_.push_back(block);
        }
    }

    char kind_;
    std::string folder_;
    TestHost host_;
    std::vector<std::pair<std::string, Reply>> rules_;
    Reply fallback_;
    std::size_t replied_ = 0;
    vorn_client_callback* panel_ = nullptr;
    TestPanel* alarmPanel_ = nullptr;
    std::vector<char*> held_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Loaded once, before the first input, as the host loads it once.
    static const PanelLibrary library(PanelLibrary::besideProgram("Korvel"));
    korvel = &library;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    std::size_t end = script.find('\n');
    Run run(script.substr(0, end));
    while (end != std::string::npos) {
        from = end + 1;
        end = script.find('\n', from);
        run.step(script.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    run.finish();
    return 0;
}
