#include "kit/shown_text.h"

#include <cstdio>

namespace vorn::kit {

std::string shown(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

std::string quotedShown(const char* text) {
    if (text == nullptr) {
        return "null";
    }
    return quotedShown(std::string_view(text));
}

std::string quotedShown(std::string_view text) {
    return "\"" + shown(text) + "\"";
}

std::string briefQuoted(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return quotedShown(text);
    }
    return quotedShown(text.substr(0, most)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string briefQuoted(const char* text, std::size_t most) {
    return text == nullptr ? std::string("null") : briefQuoted(std::string_view(text), most);
}

std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

}  // namespace vorn::kit
