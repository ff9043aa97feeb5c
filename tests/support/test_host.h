// A small host for tests: it records every call(text, code) a panel makes,
// answers from a table the test fills, owns each reply it hands out, and
// checks that every reply the panel must hand back comes back exactly once,
// and no other.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_library.h"
#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
#include "vorn/panel_host.h"
#include "vorn/parsed_command.h"
#include "vorn/vorn_client_callback.h"

namespace vorn::test {

// Which replies a panel hands back, by the command that got them.
enum class HandBack { never, whenNotNull, always };
HandBack handBackOf(const std::string& command);

struct HostCall {
    std::string text;  // empty for a null text
    bool nullText;
    int code;
};

using Reply = std::optional<std::string>;

class TestHost : public PanelHost {
  public:
    TestHost() = default;
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The reply to exactly `command`; std::nullopt answers with null.
    void reply(const std::string& command, Reply text);
    // Answers every command that has no reply set; replaces defaultReply.
    void replyWith(std::function<Reply(const std::string& command)> replier);
    // The reply to a command with neither (null by default).
    Reply defaultReply;

    void reserved() override;
    const char* call(const char* text, int code) override;

    const std::vector<HostCall>& calls() const noexcept { return calls_; }
    // The texts of the COMMAND calls, in order.
    std::vector<std::string> commands() const;
    // The same, and forgets every call recorded so far.
    std::vector<std::string> takeCommands();

    // Ends one call of the host into the panel (factory, callback or
    // destruction): a reply that should have come back and did not is a
    // violation; replies that are never handed back are freed here.
    void settle();
    // Every breach of the hand-back rules seen so far, in words.
    const std::vector<std::string>& violations() const noexcept { return violations_; }

  private:
    struct Outstanding {
        std::unique_ptr<char[]> text;
        std::string command;
        HandBack rule;
    };

    std::vector<std::pair<std::string, Reply>> replies_;
    std::function<Reply(const std::string&)> replier_;
    std::vector<HostCall> calls_;
    std::vector<Outstanding> outstanding_;
    std::vector<std::string> pendingNullHandBacks_;
    std::vector<std::string> violations_;
};

// A button event as the host builds it: the record, the panel and control
// texts, and the host's ParsedCommand of what the control reported.
class ButtonEventRecord {
  public:
    ButtonEventRecord(const std::string& panel, const std::string& id, const std::string& command);
    ButtonRecord* record() noexcept { return &record_; }

  private:
    std::string panel_;
    std::string id_;
    ParsedCommand parsed_;
    ButtonRecord record_;
};

// A revertive as the host builds it: the 16-byte head and the inline text.
std::vector<unsigned char> revertiveRecord(int device, int index, const std::string& text);

// A panel built by a factory on a TestHost. Each call into it settles the
// host afterwards, so hand-back checks run per callback.
class HostedPanel {
  public:
    HostedPanel(TestHost& host, PanelFactory factory, const char* folder);
    ~HostedPanel();
    HostedPanel(const HostedPanel&) = delete;
    HostedPanel& operator=(const HostedPanel&) = delete;

    // The panel, or null when the factory gave none (every call is then a no-op).
    vorn_client_callback* object() const noexcept { return panel_; }

    char* callback(void* data, int reason);
    void button(const std::string& panel, const std::string& id, const std::string& command);
    void revertive(int device, int index, const std::string& text);
    void timer(int id);
    // The answer to a parent query, or nullopt for none; an answer block is
    // handed back with RELEASE_TEXT at once.
    std::optional<std::string> query(const char* text);
    // Destroys the panel through its virtual destructor.
    void destroy();

  private:
    TestHost& host_;
    vorn_client_callback* panel_;
};

}  // namespace vorn::test
