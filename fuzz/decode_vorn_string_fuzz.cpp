// decodeVORNString on arbitrary bytes: the first byte is the quote character,
// the rest (up to a NUL) the reply text; no bytes at all stand for a null
// text. The result is checked against its invariants and against the tokens
// worked out another way: which characters the scan cuts, then where tokens
// begin.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vorn/decode_vorn_string.h"

namespace {

struct Expected {
    std::vector<std::size_t> starts;  // where each token begins
    std::size_t stop;                 // the scan overwrote nothing from here on
    std::vector<bool> cut;            // characters overwritten with NUL before stop
};

Expected expectedTokens(const std::string& text, char quote) {
    Expected expected{{}, text.size(), std::vector<bool>(text.size(), false)};
    if (text.empty()) {
        return expected;
    }
    // A quote character always cuts; a space cuts outside a group.
    bool inGroup = false;
    std::vector<bool> closesEmptyGroup(text.size(), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == quote) {
            expected.cut[i] = true;
            closesEmptyGroup[i] = inGroup && text[i - 1] == quote;
            inGroup = !inGroup;
        } else if (text[i] == ' ' && !inGroup) {
            expected.cut[i] = true;
        }
    }
    // Token 0 is at the start; every other token begins at a kept character
    // after a cut one, or is the empty token of an empty group.
    expected.starts.push_back(0);
    for (std::size_t i = 1; i < text.size(); ++i) {
        const bool begins = (!expected.cut[i] && expected.cut[i - 1]) || closesEmptyGroup[i];
        if (!begins) {
            continue;
        }
        if (expected.starts.size() == decodeVORNString::MAX_TOKENS) {
            expected.stop = i;
            break;
        }
        expected.starts.push_back(i);
    }
    // Cuts after the stop never happen. (A 33rd token is never a cut
    // character itself, except the closing quote of an empty group.)
    for (std::size_t i = expected.stop; i < text.size(); ++i) {
        expected.cut[i] = false;
    }
    if (expected.stop < text.size() && text[expected.stop] == quote) {
        expected.cut[expected.stop] = true;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char quote = size > 0 ? static_cast<char>(data[0]) : '\'';
    const std::string text =
        size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1,
                               strnlen(reinterpret_cast<const char*>(data) + 1, size - 1))
                 : std::string();
    const decodeVORNString decoded(size > 0 ? text.c_str() : nullptr, quote);

    VORN_FUZZ_CHECK(decoded.quoteChar == quote);
    VORN_FUZZ_CHECK(decoded.tokenCount >= 0 && decoded.tokenCount <= decodeVORNString::MAX_TOKENS);
    VORN_FUZZ_CHECK((decoded.tokenCount == 0) == (decoded.buffer == nullptr));
    VORN_FUZZ_CHECK((decoded.buffer == nullptr) == text.empty());

    const Expected expected = expectedTokens(text, quote);
    VORN_FUZZ_CHECK(static_cast<std::size_t>(decoded.tokenCount) == expected.starts.size());
    for (int i = 0; i < decoded.tokenCount; ++i) {
        const char* token = decoded.tokens[i];
        VORN_FUZZ_CHECK(token >= decoded.buffer && token <= decoded.buffer + text.size());
        VORN_FUZZ_CHECK(static_cast<std::size_t>(token - decoded.buffer) == expected.starts[i]);
        if (quote != '\0') {
            VORN_FUZZ_CHECK(std::strchr(token, quote) == nullptr);
        }
    }
    // Entries without a token all read as the one constant empty text that
    // a null reply shows.
    const decodeVORNString none(nullptr, quote);
    const char* const empty = none.tokens[0];
    VORN_FUZZ_CHECK(*empty == '\0');
    for (int i = decoded.tokenCount; i < decodeVORNString::MAX_TOKENS; ++i) {
        VORN_FUZZ_CHECK(decoded.tokens[i] == empty);
    }
    // The copy is the text with exactly the cut characters overwritten.
    if (decoded.buffer != nullptr) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            VORN_FUZZ_CHECK(decoded.buffer[i] == (expected.cut[i] ? '\0' : text[i]));
        }
        VORN_FUZZ_CHECK(decoded.buffer[text.size()] == '\0');
    }
    return 0;
}
