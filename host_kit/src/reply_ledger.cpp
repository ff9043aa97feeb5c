#include "kit/reply_ledger.h"

#include <cstring>

#include "kit/shown_text.h"

namespace vorn::kit {

namespace {

// The commands whose null reply is handed back too, in words: "name query
// (RN)".
std::string nullHandBackCommands() {
    std::string names;
    for (const HostCommand* command : kHostCommandSet) {
        if (owesHandBack(command->handBack, false)) {
            names += (names.empty() ? "" : " or ") + std::string(command->what) + " (" +
                     command->name + ")";
        }
    }
    return names;
}

std::string neverHandedBack(const std::string& command) {
    return "the reply to " + briefQuoted(command) + " was handed back; replies to " +
           command.substr(0, 2) + " are never handed back";
}

}  // namespace

HandBack handBackOf(const std::string& text) noexcept {
    const HostCommand* command = hostCommandOf(text);
    return command == nullptr ? HandBack::never : command->handBack;
}

const char* ReplyLedger::handOut(const std::string& command, const std::string& reply) {
    Entry entry;
    entry.text.reset(new char[reply.size() + 1]);
    std::memcpy(entry.text.get(), reply.c_str(), reply.size() + 1);
    entry.command = command;
    entry.rule = handBackOf(command);
    const char* handedOut = entry.text.get();
    outstanding_.push_back(std::move(entry));
    return handedOut;
}

void ReplyLedger::handOutNull(const std::string& command) {
    if (owesHandBack(handBackOf(command), false)) {
        nullsOwed_.push_back(command);
    }
}

HandBackCheck ReplyLedger::handBack(const char* text) {
    HandBackCheck check;
    if (text == nullptr) {
        if (nullsOwed_.empty()) {
            check.violation = "a null reply was handed back, but no " + nullHandBackCommands() +
                              " got one in this call";
        } else {
            check.command = nullsOwed_.front();
            nullsOwed_.erase(nullsOwed_.begin());
        }
        return check;
    }
    for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
        if (it->text.get() == text) {
            check.reply = text;
            check.command = it->command;
            if (!owesHandBack(it->rule, true)) {
                check.violation = neverHandedBack(it->command);
            }
            Entry entry = std::move(*it);
            outstanding_.erase(it);
            entry.handedBack = true;
            retire(std::move(entry));
            return check;
        }
    }
    for (Entry& old : retired_) {
        if (old.text.get() == text) {
            check.reply = text;
            check.command = old.command;
            if (old.handedBack) {
                check.violation =
                    "the reply to " + briefQuoted(old.command) + " was handed back twice";
            } else if (!owesHandBack(old.rule, true)) {
                check.violation = neverHandedBack(old.command);
            } else {
                check.violation = "the reply to " + briefQuoted(old.command) +
                                  " was handed back after the call in which the host gave it had "
                                  "ended";
            }
            old.handedBack = true;
            return check;
        }
    }
    check.stray = true;
    check.violation =
        "a text at " + pointerText(text) + " that the host never handed out was handed back";
    return check;
}

std::vector<std::string> ReplyLedger::settle() {
    std::vector<std::string> violations;
    std::vector<Entry> ended = std::move(outstanding_);
    outstanding_.clear();
    for (Entry& entry : ended) {
        if (owesHandBack(entry.rule, true)) {
            violations.push_back("the reply to " + briefQuoted(entry.command) +
                                 " was not handed back by the end of the call");
        }
        retire(std::move(entry));
    }
    for (const std::string& command : nullsOwed_) {
        violations.push_back("the null reply to " + briefQuoted(command) +
                             " was not handed back by the end of the call");
    }
    nullsOwed_.clear();
    return violations;
}

void ReplyLedger::retire(Entry entry) {
    retired_.push_back(std::move(entry));
    if (retired_.size() > backlog_) {
        retired_.pop_front();
    }
}

}  // namespace vorn::kit
