// What the host finds of a panel as it runs it: a breach of the plug-in
// contract, or a command it could not read, with the event it came in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::panelhost {

struct Finding {
    std::string text;         // the violation, or the command that could not be read
    std::uint64_t event = 0;  // the number of the event it came in (host/event_log.h)
};

// The texts of `findings`, in order.
inline std::vector<std::string> textsOf(const std::vector<Finding>& findings) {
    std::vector<std::string> texts;
    for (const Finding& finding : findings) {
        texts.push_back(finding.text);
    }
    return texts;
}

}  // namespace vorn::panelhost
