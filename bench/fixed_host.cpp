/*
 * Sorts the fixed answers by the first two letters of their commands, then looks an incoming
 * command up within its own group. The constructor builds the groups and measures the command
 * texts once. call() packs the letters of a text the same way, through lettersOf(), and compares
 * in table order, so the first matching entry wins. A text is logged before that, if a log is set.
 */
#include "fixed_host.h"

#include <cstring>

namespace vorn::bench {

unsigned int FixedHost::lettersOf(const char* text) noexcept {
    const unsigned int first = static_cast<unsigned char>(text[0]);
    // The early 0 keeps text[1] from being read past the end of an empty text; "A" gives 65 << 8,
    // or 16640.
    return first == 0 ? 0 : first << 8 | static_cast<unsigned char>(text[1]);
}

FixedHost::FixedHost(std::vector<FixedAnswer> answers, const char* otherwise)
    : otherwise_(otherwise) {
    for (const FixedAnswer& answer : answers) {
        const unsigned int letters = lettersOf(answer.command);
        auto name = names_.begin();
        while (name != names_.end() && name->letters != letters) {
            ++name;
        }
        if (name == names_.end()) {
            name = names_.insert(names_.end(), Name{letters, {}});
        }
        name->entries.push_back(Entry{answer, std::strlen(answer.command)});
    }
}

void FixedHost::writeDown(const char* text, int code) {
    log_->push_back(std::string(code == RELEASE ? "RELEASE " : "COMMAND ") +
                    (text == nullptr ? "null" : text));
}

const char* FixedHost::call(const char* text, int code) {
    if (log_ != nullptr) {
        writeDown(text, code);
    }
    if (code != COMMAND || text == nullptr) {
        return nullptr;
    }
    const unsigned int letters = lettersOf(text);
    for (const Name& name : names_) {
        if (name.letters != letters) {
            continue;
        }
        for (const Entry& entry : name.entries) {
            const char* command = entry.answer.command;
            const bool matches = entry.answer.prefix
                                     ? std::strncmp(text, command, entry.length) == 0
                                     : std::strcmp(text, command) == 0;
            if (matches) {
                return entry.answer.reply;
            }
        }
        break;
    }
    return otherwise_;
}

}  // namespace vorn::bench
