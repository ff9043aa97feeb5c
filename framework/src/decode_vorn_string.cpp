#include "vorn/decode_vorn_string.h"

#include <cstring>

#include "empty_text.h"

namespace vorn {
const char kEmptyText[1] = {'\0'};
}  // namespace vorn

decodeVORNString::decodeVORNString(const char* text, char quote)
    : tokenCount(0), buffer(nullptr), quoteChar(quote) {
    decode(text);
}

decodeVORNString::~decodeVORNString() {
    delete[] buffer;
}

void decodeVORNString::decode(const char* text) {
    tokenCount = 0;
    for (const char*& token : tokens) {
        token = vorn::kEmptyText;
    }
    buffer = nullptr;
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0) {
        return;
    }
    buffer = new char[length + 1];
    std::memcpy(buffer, text, length + 1);

    // Token 0 begins at the first character, whatever it is. Every later
    // token begins at a character whose predecessor was overwritten by NUL;
    // only positions already visited are overwritten, so buffer[i] is always
    // the character the reply had there.
    tokens[0] = buffer;
    int begun = 1;
    bool inGroup = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        bool begins = false;
        if (c == quoteChar) {
            buffer[i] = '\0';
            // Closing an empty group (its opening quote just before) gives
            // one empty token, at the closing quote.
            begins = inGroup && buffer[i - 1] == '\0';
            inGroup = !inGroup;
        } else if (c == ' ' && !inGroup) {
            buffer[i] = '\0';
        } else {
            begins = i > 0 && buffer[i - 1] == '\0';
        }
        if (begins) {
            if (begun == MAX_TOKENS) {
                break;  // the 33rd token and all that follows are dropped
            }
            tokens[begun++] = buffer + i;
        }
    }
    tokenCount = begun;
}
