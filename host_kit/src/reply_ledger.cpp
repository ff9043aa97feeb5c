/*
 * Keeps account of the reply texts a host lends out and checks each one that comes back. handOut
 * copies a reply into a HostMemory block and lists it as outstanding; handBack finds it again by
 * address and retires it, and settle retires whatever is left when the call ends, reporting what
 * was still owed. Retired entries keep their blocks until the backlog pushes them out, so a second
 * or late hand-back is still recognised. Null replies have no address and are tracked by command
 * alone.
 */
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

// memory_ is set from ownMemory_, so ownMemory_ has to be declared first in the class. A memory
// passed in must outlive the ledger, whose destructor still drops blocks in it.
ReplyLedger::ReplyLedger(std::size_t backlog, HostMemory* memory)
    : ownMemory_(memory == nullptr ? std::make_unique<HostMemory>(MemoryMode::plain) : nullptr),
      memory_(memory == nullptr ? ownMemory_.get() : memory),
      backlog_(backlog) {}

ReplyLedger::~ReplyLedger() {
    for (Entry& entry : outstanding_) {
        memory_->drop(entry.block);
    }
    for (Entry& entry : retired_) {
        memory_->drop(entry.block);
    }
}

// A command that is not in the host's set counts as one whose reply is never handed back.
HandBack handBackOf(const std::string& text) noexcept {
    const HostCommand* command = hostCommandOf(text);
    return command == nullptr ? HandBack::never : command->handBack;
}

const char* ReplyLedger::handOut(const std::string& command, const std::string& reply) {
    const BlockSpace space = memory_->reserve(reply.size() + 1, 1,
                                              memory_->mode() == MemoryMode::plain
                                                  ? std::string()
                                                  : "the reply to " + briefQuoted(command));
    std::memcpy(space.bytes, reply.c_str(), reply.size() + 1);
    memory_->lend(space.id);
    Entry entry;
    entry.block = space.id;
    entry.text = space.lent;
    // The ledger's own copy lets handBack report the text as it was given, whatever has since been
    // written to the block.
    entry.copy = reply;
    entry.command = command;
    entry.rule = handBackOf(command);
    outstanding_.push_back(std::move(entry));
    return space.lent;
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
            // A null does not tell which command it answers, so the one owed longest is taken to
            // be settled.
            check.command = nullsOwed_.front();
            nullsOwed_.erase(nullsOwed_.begin());
        }
        return check;
    }
    for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
        // Addresses are compared, not contents: two equal replies are separate entries.
        if (it->text == text) {
            check.reply = text;
            check.text = it->copy;
            check.command = it->command;
            if (!owesHandBack(it->rule, true)) {
                check.violation = neverHandedBack(it->command);
            }
            check.changed = memory_->retire(it->block, Retirement::handedBack);
            // Moved out before the erase, which destroys the element. The entry is retired even
            // after a violation, so that handing it back again is reported as a second time.
            Entry entry = std::move(*it);
            outstanding_.erase(it);
            entry.handedBack = true;
            retire(std::move(entry));
            return check;
        }
    }
    for (Entry& old : retired_) {
        if (old.text == text) {
            check.reply = text;
            check.text = old.copy;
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
    // An address whose entry the backlog has already pushed out ends here too.
    check.stray = true;
    check.violation =
        "a text at " + pointerText(text) + " that the host never handed out was handed back";
    return check;
}

std::vector<std::string> ReplyLedger::settle(bool quietly) {
    std::vector<std::string> violations;
    std::vector<Entry> ended = std::move(outstanding_);
    outstanding_.clear();
    for (Entry& entry : ended) {
        // Blocks are retired in either mode; `quietly` only holds back the messages.
        const std::string changed = memory_->retire(entry.block, Retirement::callEnded);
        if (!quietly && !changed.empty()) {
            violations.push_back(changed);
        }
        if (!quietly && owesHandBack(entry.rule, true)) {
            violations.push_back("the reply to " + briefQuoted(entry.command) +
                                 " was not handed back by the end of the call");
        }
        retire(std::move(entry));
    }
    for (const std::string& command : nullsOwed_) {
        if (!quietly) {
            violations.push_back("the null reply to " + briefQuoted(command) +
                                 " was not handed back by the end of the call");
        }
    }
    nullsOwed_.clear();
    return violations;
}

void ReplyLedger::retire(Entry entry) {
    retired_.push_back(std::move(entry));
    // With a backlog of 2, the third retired entry drops the block of the first; with 0, an entry
    // is dropped at once.
    if (retired_.size() > backlog_) {
        memory_->drop(retired_.front().block);
        retired_.pop_front();
    }
}

}  // namespace vorn::kit
