// A host reply split into at most 32 space-separated tokens, where a quote
// character groups words, spaces and all, into one token. The object works on
// its own copy of the reply, so the reply may be handed back to the host while
// the tokens are still in use.
#pragma once

#include <cstdint>

class decodeVORNString {
  public:
    // The most tokens kept; the 33rd token and all text after it are dropped.
    static constexpr int MAX_TOKENS = 32;

    // Splits `text` (NUL-terminated, or null) at once. One allocation, for
    // the copy; a failed allocation throws std::bad_alloc.
    decodeVORNString(const char* text, char quote);
    virtual ~decodeVORNString();
    decodeVORNString(const decodeVORNString&) = delete;
    decodeVORNString& operator=(const decodeVORNString&) = delete;

    // Entry i is token i inside `buffer`; every entry from tokenCount on is
    // one constant empty text, so all 32 entries can always be read.
    const char* tokens[MAX_TOKENS];
    std::int32_t tokenCount;  // 0 to 32; 0 exactly when buffer is null
    char* buffer;             // owned copy, cut into tokens by NULs; null for null or empty text
    char quoteChar;

  private:
    void decode(const char* text);
};
