/*
 * Puts the violations first, then the expected ones in brackets and the unread commands, each of
 * these two only when above zero.
 */
#include "host/contract_summary.h"

namespace vorn::panelhost {

std::string counted(std::uint64_t count, const char* thing) {
    // Only 1 goes without the "s", so 0 gives "0 commands".
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string contractSummary(std::uint64_t violations, std::uint64_t expected,
                            std::uint64_t unread) {
    std::string summary = violations == 0
                              ? std::string("no violation of the plug-in contract")
                              : counted(violations, "violation") + " of the plug-in contract";
    if (expected > 0) {
        summary += " (" + std::to_string(expected) + " expected)";
    }
    if (unread > 0) {
        summary += ", " + counted(unread, "command") + " the host could not read";
    }
    return summary;
}

}  // namespace vorn::panelhost
