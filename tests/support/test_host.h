// A small host for tests: it records every call(text, code) a panel makes,
// answers from a table the test fills, and keeps its replies in the host
// kit's ledger, which checks that every reply the panel must hand back comes
// back exactly once, and no other.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/host_records.h"
#include "kit/reply_ledger.h"
#include "panel_library.h"
#include "vorn/callback_reason.h"
#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"

namespace vorn::test {

using kit::ButtonEventRecord;
using kit::RevertiveEventRecord;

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
    // violation.
    void settle();
    // Every breach of the hand-back rules seen so far, in words.
    const std::vector<std::string>& violations() const noexcept { return violations_; }

  private:
    Reply answer(const std::string& command) const;

    std::vector<std::pair<std::string, Reply>> replies_;
    std::function<Reply(const std::string&)> replier_;
    std::vector<HostCall> calls_;
    // Every reply is freed as soon as it is done with, as tests count the
    // blocks a program holds.
    kit::ReplyLedger ledger_{0};
    std::vector<std::string> violations_;
};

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
