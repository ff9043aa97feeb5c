// The host command set: every command a panel sends, the arguments it takes
// and what becomes of the host's reply. The framework composes its commands
// from these entries, and hosts read commands and decide hand-backs with
// them; nothing else spells out a command's form or its hand-back rule.
//
// A command text is the command's two capital letters, then each argument
// after one space: a number in plain signed decimal, or a text between single
// quotes.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

// What the panel does with the host's reply.
enum class ReplyUse {
    ignored,  // not looked at
    tested,   // tested for null only
    read,     // read, and handed back as handBack says
};

// Whether the panel hands the reply back with RELEASE.
enum class HandBack {
    never,
    whenNotNull,  // the reply, when there is one
    always,       // the reply, and a null reply as well
};

// Whether the panel owes the host a hand-back under `rule`, of the reply it
// got, or of the null it got when `gotReply` is false.
constexpr bool owesHandBack(HandBack rule, bool gotReply) noexcept {
    return rule == HandBack::always || (rule == HandBack::whenNotNull && gotReply);
}

struct HostCommand {
    char name[3];
    // The argument forms in order: 'N' a number, 'T' a quoted text; lower
    // case for an optional argument (optional ones stand last).
    const char* arguments;
    ReplyUse reply;
    HandBack handBack;
    const char* what;  // the command in words, for messages
};

inline constexpr HostCommand kLookupInstance{"SD", "T", ReplyUse::read, HandBack::whenNotNull,
                                             "instance lookup"};
inline constexpr HostCommand kControlList{"XI", "TT", ReplyUse::read, HandBack::whenNotNull,
                                          "control list"};
inline constexpr HostCommand kPanelShow{"PS", "TTt", ReplyUse::tested, HandBack::never,
                                        "layout show"};
inline constexpr HostCommand kRouteCrosspoint{"RC", "NNNTN", ReplyUse::ignored, HandBack::never,
                                              "route"};
inline constexpr HostCommand kRouterName{"RN", "NNN", ReplyUse::read, HandBack::always,
                                         "name query"};
inline constexpr HostCommand kRouterPoll{"RP", "NNN", ReplyUse::ignored, HandBack::never, "poll"};
inline constexpr HostCommand kRouterRegister{"RR", "NNNt", ReplyUse::ignored, HandBack::never,
                                             "registration"};
inline constexpr HostCommand kRouterUnregister{"RU", "N", ReplyUse::ignored, HandBack::never,
                                               "unregistration"};
inline constexpr HostCommand kTextGet{"TG", "TTT", ReplyUse::read, HandBack::whenNotNull,
                                      "text query"};
inline constexpr HostCommand kTextPut{"TP", "TTT", ReplyUse::ignored, HandBack::never, "text put"};
inline constexpr HostCommand kTimer{"ET", "Nn", ReplyUse::ignored, HandBack::never, "timer"};
// Sent by the panel's base part as its very last command.
inline constexpr HostCommand kClose{"AS", "", ReplyUse::ignored, HandBack::never, "close"};

inline constexpr const HostCommand* kHostCommandSet[] = {
    &kLookupInstance, &kControlList, &kPanelShow,      &kRouteCrosspoint,
    &kRouterName,     &kRouterPoll,  &kRouterRegister, &kRouterUnregister,
    &kTextGet,        &kTextPut,     &kTimer,          &kClose,
};

// The command that a command text names (its first two characters, with
// nothing or a space after them), or null when it names none of the set.
const HostCommand* hostCommandOf(std::string_view text) noexcept;

// The number of arguments `command` must have, and may have at most.
constexpr std::size_t requiredArguments(const HostCommand& command) noexcept {
    std::size_t count = 0;
    for (const char* form = command.arguments; *form != '\0'; ++form) {
        count += (*form == 'N' || *form == 'T') ? 1 : 0;
    }
    return count;
}
constexpr std::size_t mostArguments(const HostCommand& command) noexcept {
    std::size_t count = 0;
    while (command.arguments[count] != '\0') {
        ++count;
    }
    return count;
}

// Whether argument `index` of `command` is a quoted text (else a number).
constexpr bool takesText(const HostCommand& command, std::size_t index) noexcept {
    return command.arguments[index] == 'T' || command.arguments[index] == 't';
}

}  // namespace vorn
