#include "test_host.h"

#include <cstdint>
#include <cstring>

#include "vorn/callback_reason.h"

namespace vorn::test {

HandBack handBackOf(const std::string& command) {
    const std::string name = command.substr(0, 2);
    if (name == "SD" || name == "XI" || name == "TG") {
        return HandBack::whenNotNull;
    }
    if (name == "RN") {
        return HandBack::always;
    }
    return HandBack::never;
}

TestHost::~TestHost() = default;

void TestHost::reply(const std::string& command, Reply text) {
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

const char* TestHost::call(const char* text, int code) {
    calls_.push_back(
        HostCall{text == nullptr ? std::string() : std::string(text), text == nullptr, code});
    if (code == RELEASE) {
        if (text == nullptr) {
            if (pendingNullHandBacks_.empty()) {
                violations_.push_back("a null reply was handed back that no name query got");
            } else {
                pendingNullHandBacks_.erase(pendingNullHandBacks_.begin());
            }
            return nullptr;
        }
        for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
            if (it->text.get() == text) {
                if (it->rule == HandBack::never) {
                    violations_.push_back("the reply to " + it->command + " was handed back");
                }
                outstanding_.erase(it);
                return nullptr;
            }
        }
        violations_.push_back("a reply was handed back twice or was never handed out");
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
    Reply answer = defaultReply;
    bool found = false;
    for (const auto& entry : replies_) {
        if (entry.first == command) {
            answer = entry.second;
            found = true;
            break;
        }
    }
    if (!found && replier_) {
        answer = replier_(command);
    }
    const HandBack rule = handBackOf(command);
    if (!answer) {
        if (rule == HandBack::always) {
            pendingNullHandBacks_.push_back(command);
        }
        return nullptr;
    }
    // Each reply is a block of its own, so a double hand-back is told apart.
    std::unique_ptr<char[]> block(new char[answer->size() + 1]);
    std::memcpy(block.get(), answer->c_str(), answer->size() + 1);
    const char* handedOut = block.get();
    outstanding_.push_back(Outstanding{std::move(block), command, rule});
    return handedOut;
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
    calls_.clear();
    return texts;
}

void TestHost::settle() {
    for (const Outstanding& o : outstanding_) {
        if (o.rule != HandBack::never) {
            violations_.push_back("the reply to " + o.command + " was not handed back");
        }
    }
    outstanding_.clear();
    for (const std::string& command : pendingNullHandBacks_) {
        violations_.push_back("the null reply to " + command + " was not handed back");
    }
    pendingNullHandBacks_.clear();
}

ButtonEventRecord::ButtonEventRecord(const std::string& panel, const std::string& id,
                                     const std::string& command)
    : panel_(panel), id_(id), parsed_(command.c_str()), record_() {
    record_.panel = panel_.c_str();
    record_.id = id_.c_str();
    record_.parsedCommand = &parsed_;
}

std::vector<unsigned char> revertiveRecord(int device, int index, const std::string& text) {
    std::vector<unsigned char> bytes(vorn::kRevertiveTextOffset + text.size() + 1, 0);
    const std::int32_t head[4] = {device, 0, index, 0};
    std::memcpy(bytes.data(), head, sizeof head);
    std::memcpy(bytes.data() + vorn::kRevertiveTextOffset, text.c_str(), text.size() + 1);
    return bytes;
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
    std::vector<unsigned char> record = revertiveRecord(device, index, text);
    callback(record.data(), REVERTIVE);
}

void HostedPanel::timer(int id) {
    callback(reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), TIMER);
}

std::optional<std::string> HostedPanel::query(const char* text) {
    char* block = callback(const_cast<char*>(text), PARENT_QUERY);
    if (block == nullptr) {
        return std::nullopt;
    }
    std::string answer(block);
    callback(block, RELEASE_TEXT);
    return answer;
}

void HostedPanel::destroy() {
    if (panel_ != nullptr) {
        delete panel_;
        panel_ = nullptr;
        host_.settle();
    }
}

}  // namespace vorn::test
