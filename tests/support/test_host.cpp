/*
 * Plays the host's side of a panel's life and keeps a record of it. A command goes through call(),
 * which records it, finds its answer and lets the ledger hand the text out; a RELEASE call brings
 * that text back to the same ledger. HostedPanel drives the other direction and settles the host
 * after the factory, each callback and the destruction, so a missing hand-back is charged to the
 * step that caused it. The host must outlive the HostedPanel, which keeps a reference to it.
 */
#include "test_host.h"

namespace vorn::test {

TestHost::~TestHost() = default;

void TestHost::reply(const std::string& command, Reply text) {
    // One entry per command: setting a reply again replaces the earlier one.
    for (auto& entry : replies_) {
        if (entry.first == command) {
            entry.second = std::move(text);
            return;
        }
    }
    replies_.emplace_back(command, std::move(text));
}

void TestHost::replyWith(std::function<Reply(const std::string&)> replier) {
    replier_ = std::move(replier);
}

void TestHost::reserved() {
    violations_.push_back("the first host operation was called");
}

Reply TestHost::answer(const std::string& command) const {
    for (const auto& entry : replies_) {
        if (entry.first == command) {
            return entry.second;
        }
    }
    // Reached only when the table has no entry, so a command set to std::nullopt gets null even
    // while a replier is set.
    return replier_ ? replier_(command) : defaultReply;
}

const char* TestHost::call(const char* text, int code) {
    // Recorded before any check, so releases and faulty calls appear in calls() too.
    calls_.push_back(
        HostCall{text == nullptr ? std::string() : std::string(text), text == nullptr, code});
    if (code == RELEASE) {
        const kit::HandBackCheck check = ledger_.handBack(text);
        if (!check.violation.empty()) {
            violations_.push_back(check.violation);
        }
        return nullptr;
    }
    if (code != COMMAND) {
        violations_.push_back("call with code " + std::to_string(code));
        return nullptr;
    }
    if (text == nullptr) {
        violations_.push_back("a null command text");
        return nullptr;
    }
    const std::string command(text);
    const Reply reply = answer(command);
    if (!reply) {
        // A null reply is also reported to the ledger.
        ledger_.handOutNull(command);
        return nullptr;
    }
    return ledger_.handOut(command, *reply);
}

std::vector<std::string> TestHost::commands() const {
    std::vector<std::string> texts;
    for (const HostCall& c : calls_) {
        if (c.code == COMMAND) {
            texts.push_back(c.text);
        }
    }
    return texts;
}

std::vector<std::string> TestHost::takeCommands() {
    std::vector<std::string> texts = commands();
    // Forgets releases as well as commands; violations and ledger entries stay.
    calls_.clear();
    return texts;
}

void TestHost::settle() {
    for (std::string& violation : ledger_.settle()) {
        violations_.push_back(std::move(violation));
    }
}

HostedPanel::HostedPanel(TestHost& host, PanelFactory factory, const char* folder)
    : host_(host), panel_(factory(&host, folder)) {
    host_.settle();
}

HostedPanel::~HostedPanel() {
    destroy();
}

char* HostedPanel::callback(void* data, int reason) {
    // A factory that gave no panel leaves nothing to call: the test sees a
    // null object(), not a crash.
    if (panel_ == nullptr) {
        return nullptr;
    }
    char* result = panel_->callback(data, reason);
    host_.settle();
    return result;
}

void HostedPanel::button(const std::string& panel, const std::string& id,
                         const std::string& command) {
    ButtonEventRecord event(panel, id, command);
    callback(event.record(), BUTTON);
}

void HostedPanel::revertive(int device, int index, const std::string& text) {
    RevertiveEventRecord record(device, index, text);
    callback(record.data(), REVERTIVE);
}

void HostedPanel::timer(int id) {
    callback(kit::timerData(id), TIMER);
}

std::optional<std::string> HostedPanel::query(const char* text) {
    char* block = callback(const_cast<char*>(text), PARENT_QUERY);
    if (block == nullptr) {
        return std::nullopt;
    }
    // Copied first, because the next callback gives the block back to the panel.
    std::string answer(block);
    callback(block, RELEASE_TEXT);
    return answer;
}

void HostedPanel::destroy() {
    if (panel_ != nullptr) {
        delete panel_;
        // Cleared so that the destructor, which also calls destroy(), does not delete the panel
        // twice.
        panel_ = nullptr;
        host_.settle();
    }
}

}  // namespace vorn::test
