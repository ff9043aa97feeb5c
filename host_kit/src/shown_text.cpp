/*
 * Makes arbitrary bytes fit to print in a message. shown() passes printable ASCII and well-formed,
 * visible UTF-8 characters through and writes every other byte as \x and two hex digits; the
 * quoting functions build on it, adding quotes, a length limit and a word for null pointers.
 */
#include "kit/shown_text.h"

#include <cstdio>

namespace vorn::kit {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscapedByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

// The length of the UTF-8 sequence at the start of TEXT, or 0 where it is not
// a whole, shortest-form sequence of a scalar value.
std::size_t sequenceLength(std::string_view text, char32_t& codePoint) {
    // TEXT must not be empty. A lead byte of 0x80 to 0xbf is a continuation byte and gives length
    // 0.
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || text.size() < length) {
        return 0;
    }
    // The mask keeps the lead's payload bits: for e2 82 ac the length is 3 and the mask 0x0f,
    // leaving 2; the next bytes make it 0x82, then 0x20ac.
    codePoint = lead & (0x7f >> length);
    for (std::size_t at = 1; at < length; ++at) {
        const auto next = static_cast<unsigned char>(text[at]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    // Indexed by length, this refuses overlong forms: c0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool scalar = codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
    return codePoint >= kSmallest[length] && scalar ? length : 0;
}

// Characters that move or hide text rather than show it: the C1 controls,
// zero-width and direction marks, the line and paragraph separators and the
// byte-order mark.
bool showsItself(char32_t codePoint) {
    return codePoint >= 0xa0 && !(codePoint >= 0x200b && codePoint <= 0x200f) &&
           !(codePoint >= 0x2028 && codePoint <= 0x202e) &&
           !(codePoint >= 0x2066 && codePoint <= 0x2069) && codePoint != 0xfeff;
}

}  // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += text[at++];
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = byte >= 0x80 ? sequenceLength(text.substr(at), codePoint) : 0;
        if (length > 0 && showsItself(codePoint)) {
            out.append(text, at, length);
            at += length;
        } else {
            // Only one byte is consumed; the continuation bytes left over are then escaped in
            // turn, so U+200B comes out as \xe2\x80\x8b.
            appendEscapedByte(out, byte);
            ++at;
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
    // The limit counts bytes before escaping and may split a character, whose remaining bytes are
    // then shown escaped.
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
