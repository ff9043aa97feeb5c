#include "fixed_host.h"

#include <cstring>

namespace vorn::bench {

FixedHost::FixedHost(std::vector<FixedAnswer> answers, const char* otherwise)
    : otherwise_(otherwise) {
    for (const FixedAnswer& answer : answers) {
        entries_.push_back(Entry{answer, std::strlen(answer.command)});
    }
}

const char* FixedHost::call(const char* text, int code) {
    if (log_ != nullptr) {
        log_->push_back(std::string(code == RELEASE ? "RELEASE " : "COMMAND ") +
                        (text == nullptr ? "null" : text));
    }
    if (code != COMMAND || text == nullptr) {
        return nullptr;
    }
    // Every command text has at least its two letters, so the first two
    // bytes can be compared before the rest.
    for (const Entry& entry : entries_) {
        const char* command = entry.answer.command;
        if (text[0] != command[0] || text[1] != command[1]) {
            continue;
        }
        const bool matches = entry.answer.prefix ? std::strncmp(text, command, entry.length) == 0
                                                 : std::strcmp(text, command) == 0;
        if (matches) {
            return entry.answer.reply;
        }
    }
    return otherwise_;
}

}  // namespace vorn::bench
