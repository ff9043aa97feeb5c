/*
 * Finds the host command whose two-character name begins a text, or gives null.
 */
#include "vorn/host_command_set.h"

namespace vorn {

const HostCommand* hostCommandOf(std::string_view text) noexcept {
    // "RU 5" goes on to the lookup; "R" and "RUX" do not.
    if (text.size() < 2 || (text.size() > 2 && text[2] != ' ')) {
        return nullptr;
    }
    for (const HostCommand* command : kHostCommandSet) {
        if (text[0] == command->name[0] && text[1] == command->name[1]) {
            return command;
        }
    }
    return nullptr;
}

}  // namespace vorn
