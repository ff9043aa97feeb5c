// A count of things in a message: "1 command", "2 commands".
#pragma once

#include <cstdint>
#include <string>

namespace vorn::panelhost {

inline std::string counted(std::uint64_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A thing whose plural is no "s" more: "1 odd reply", "2 odd replies".
inline std::string counted(std::uint64_t count, const char* thing, const char* things) {
    return std::to_string(count) + " " + (count == 1 ? thing : things);
}

}  // namespace vorn::panelhost
