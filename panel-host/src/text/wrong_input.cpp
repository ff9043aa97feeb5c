/*
 * Gathers messages in one list for the whole process and writes them as one JSON object when
 * asked.
 */
#include "text/wrong_input.h"

#include "text/json.h"

namespace vorn::panelhost {

namespace {

// Built at its first use, so a call from another static's constructor finds it ready.
std::vector<std::string>& noted() {
    static std::vector<std::string> messages;
    return messages;
}

}  // namespace

void noteWrongInput(const std::string& message) {
    noted().push_back(message);
}

const std::vector<std::string>& wrongInputNoted() {
    return noted();
}

std::string wrongInputJson(int exitCode) {
    std::string messages;
    for (const std::string& message : noted()) {
        messages += (messages.empty() ? "" : ",") + jsonString(message);
    }
    return "{\"type\":\"error\",\"exit\":" + std::to_string(exitCode) + ",\"messages\":[" +
           messages + "]}\n";
}

}  // namespace vorn::panelhost
