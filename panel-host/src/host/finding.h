// What the host finds of a panel as it runs it: a breach of the plug-in
// contract, or a command it could not read, with the event it came in and
// when it was found, so that what follows from a first cause is told after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::panelhost {

// A number that grows with each finding in this process: the order in which
// they were found, whichever host or check found them.
std::uint64_t nextFindingOrder() noexcept;

struct Finding {
    std::string text;         // the violation, or the command that could not be read
    std::uint64_t event = 0;  // the number of the event it came in (host/event_log.h)
    std::uint64_t order = nextFindingOrder();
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
