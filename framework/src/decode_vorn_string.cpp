#include "vorn/decode_vorn_string.h"

#include <cstdint>
#include <cstring>

#include "empty_text.h"
#include "word_scan.h"

#if defined(__SSE2__) && VORN_SCAN_BY_WORDS
#include <emmintrin.h>
#define VORN_DECODE_BY_BLOCKS 1
#else
#define VORN_DECODE_BY_BLOCKS 0
#endif

namespace vorn {
const char kEmptyText[1] = {'\0'};
}  // namespace vorn

namespace {

// The scan over a reply's own copy. Token 0 begins at the first character,
// whatever it is; every later token begins at a character whose predecessor
// was overwritten by NUL. Only characters already passed are overwritten, so
// each character examined is the one the reply had there. The scan goes a
// token at a time: the characters inside a token, which change nothing, are
// passed over a word at a time.
class Splitter {
  public:
    Splitter(char* text, std::size_t length, char quote, const char** tokens) noexcept
        : end_(text + length), quote_(quote), tokens_(tokens), begun_(1) {}

    // Returns the number of tokens begun, 1 to 32.
    int run(char* p) noexcept {
        // At position 0 nothing begins: token 0 is already there.
        if (p != end_ && !isSeparator(*p)) {
            p = vorn::scan::findEither(p + 1, end_, ' ', quote_);
        }
        // Here p is at a separator, or at the end. Outside a group the
        // separators are the space and the quote character.
        while (p != end_) {
            if (*p == quote_) {
                *p = '\0';
                p = group(p + 1);
                if (p == nullptr) {
                    break;
                }
                continue;
            }
            *p++ = '\0';  // a space
            if (p == end_) {
                break;
            }
            if (isSeparator(*p)) {
                continue;  // a run of spaces, or a quote after a space
            }
            if (!begin(p)) {
                break;
            }
            p = vorn::scan::findEither(p + 1, end_, ' ', quote_);
        }
        return begun_;
    }

  private:
    bool isSeparator(char c) const noexcept { return c == ' ' || c == quote_; }

    // A token begins at p; false when 32 have begun, which ends the scan.
    bool begin(char* p) noexcept {
        if (begun_ == decodeVORNString::MAX_TOKENS) {
            return false;
        }
        tokens_[begun_++] = p;
        return true;
    }

    // The group whose opening quote stood just before p (now NUL, so the
    // group's first character begins a token, also when it is the closing
    // quote of an empty group). Gives where the scan goes on outside the
    // group, or null when it ends: at the end of the text, for a group that
    // is never closed, or when a token would be the 33rd.
    char* group(char* p) noexcept {
        if (p == end_) {
            return nullptr;
        }
        char* close = p;
        if (*p == quote_) {
            *p = '\0';  // overwritten before its token is counted
            if (!begin(p)) {
                return nullptr;
            }
        } else {
            if (!begin(p)) {
                return nullptr;
            }
            close = vorn::scan::find(p + 1, end_, quote_);
            if (close == end_) {
                return nullptr;
            }
            *close = '\0';
        }
        // What follows the closing quote begins a token unless it is a
        // separator itself.
        char* const next = close + 1;
        if (next == end_) {
            return nullptr;
        }
        if (isSeparator(*next)) {
            return next;
        }
        if (!begin(next)) {
            return nullptr;
        }
        return vorn::scan::findEither(next + 1, end_, ' ', quote_);
    }

    char* const end_;
    const char quote_;
    const char** const tokens_;
    int begun_;
};

#if VORN_DECODE_BY_BLOCKS

constexpr std::size_t kBlockLength = 16;

// The same scan, sixteen characters at a time and with no branch that
// depends on the text, where the processor has SSE2. For each block: which
// characters are quotes and spaces; from the quotes, which characters lie
// inside a group; from those, the separators (every quote, and the spaces
// outside groups), which are overwritten by NUL all at once; and the
// characters where a token begins, as bits. The tokens are taken from those
// bits once per 64 characters. The blocks are read from the reply and
// written, separators overwritten, into the copy, so the scan is the copy.
// Should a 33rd token begin, the scan has gone past where it ends: from
// there on the copy is written as the reply has it.
class BlockSplitter {
  public:
    BlockSplitter(char* text, const char* reply, std::size_t length, char quote,
                  const char** tokens) noexcept
        : text_(text), reply_(reply), length_(length), quote_(quote), tokens_(tokens) {}

    int run() noexcept {
        int begun = 1;
        for (std::size_t chunk = 0; chunk < length_; chunk += 64) {
            const std::size_t chunkEnd = length_ - chunk < 64 ? length_ : chunk + 64;
            std::uint64_t begins = 0;
            for (std::size_t at = chunk; at < chunkEnd; at += 16) {
                begins |= static_cast<std::uint64_t>(block(at)) << (at - chunk);
            }
            for (; begins != 0; begins &= begins - 1) {
                const std::size_t at = chunk + static_cast<std::size_t>(__builtin_ctzll(begins));
                if (begun == decodeVORNString::MAX_TOKENS) {
                    // The scan ends at the 33rd token. A closing quote there
                    // was overwritten before the token began, and stays so.
                    const std::size_t from = text_[at] == '\0' ? at + 1 : at;
                    std::memcpy(text_ + from, reply_ + from, length_ - from);
                    return begun;
                }
                tokens_[begun++] = text_ + at;
            }
        }
        return begun;
    }

  private:
    // Copies the (up to) sixteen characters at `at`, their separators
    // overwritten, and gives the characters where a token begins, one bit
    // each.
    unsigned int block(std::size_t at) noexcept {
        char* const p = text_ + at;
        const std::size_t count = length_ - at < 16 ? length_ - at : 16;
        alignas(16) char last[16];
        const char* source = reply_ + at;
        if (count < 16) {
            // The last characters, fewer than a block: read through a copy,
            // so that nothing past the reply is read.
            std::memset(last, 0, sizeof last);
            std::memcpy(last, source, count);
            source = last;
        }
        const unsigned int valid = count < 16 ? (1u << count) - 1u : 0xFFFFu;
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i isQuote = _mm_cmpeq_epi8(characters, _mm_set1_epi8(quote_));
        const __m128i isSpace = _mm_cmpeq_epi8(characters, _mm_set1_epi8(' '));
        const unsigned int quotes = static_cast<unsigned int>(_mm_movemask_epi8(isQuote)) & valid;
        // A quote character that is also the space is a quote.
        const unsigned int spaces =
            static_cast<unsigned int>(_mm_movemask_epi8(isSpace)) & valid & ~quotes;
        unsigned int inside = inGroup_;  // characters inside a group, before their own effect
        unsigned int separators;
        __m128i overwrite;
        if (quotes == 0) {
            separators = inGroup_ != 0 ? 0u : spaces;
            overwrite = inGroup_ != 0 ? _mm_setzero_si128() : isSpace;
        } else {
            // Bit i of `parity`: an odd number of quotes at 0 to i.
            unsigned int parity = quotes;
            parity ^= parity << 1;
            parity ^= parity << 2;
            parity ^= parity << 4;
            parity ^= parity << 8;
            inside = (parity ^ quotes ^ inGroup_) & 0xFFFFu;
            if ((parity & 0x8000u) != 0) {
                inGroup_ ^= 0xFFFFu;
            }
            separators = quotes | (spaces & ~inside);
            overwrite = byteMask(separators);
        }
        // A token begins where the character before was overwritten: at a
        // character that is no separator, or at a quote that closes a group.
        const unsigned int begins = ((valid & ~separators) | (quotes & inside)) &
                                    ((separators << 1) | afterSeparator_) & 0xFFFFu;
        afterSeparator_ = (separators >> 15) & 1u;
        const __m128i result = _mm_andnot_si128(overwrite, characters);
        if (count < 16) {
            _mm_store_si128(reinterpret_cast<__m128i*>(last), result);
            std::memcpy(p, last, count);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), result);
        }
        return begins;
    }

    // 0xFF in each byte whose bit is set in `bits`.
    static __m128i byteMask(unsigned int bits) noexcept {
        // The low byte of `bits` into bytes 0 to 7, the high byte into 8 to 15,
        // then each byte tests its own bit.
        __m128i spread = _mm_cvtsi32_si128(static_cast<int>(bits));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread);
        spread = _mm_unpacklo_epi32(spread, spread);
        const __m128i bit =
            _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
    }

    char* const text_;
    const char* const reply_;
    const std::size_t length_;
    const char quote_;
    const char** const tokens_;
    unsigned int inGroup_ = 0;         // 0xFFFF while a group is open
    unsigned int afterSeparator_ = 0;  // 1 when the character before the block was overwritten
};

#endif

}  // namespace

decodeVORNString::decodeVORNString(const char* text, char quote)
    : tokenCount(0), buffer(nullptr), quoteChar(quote) {
    decode(text);
}

decodeVORNString::~decodeVORNString() {
    delete[] buffer;
}

void decodeVORNString::decode(const char* text) {
    tokenCount = 0;
    // Unrolled: a loop over 32 entries costs more than the scan of a short
    // reply.
#if defined(__GNUC__)
#pragma GCC unroll 32
#endif
    for (const char*& token : tokens) {
        token = vorn::kEmptyText;
    }
    buffer = nullptr;
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0) {
        return;
    }
    buffer = new char[length + 1];
    tokens[0] = buffer;
#if VORN_DECODE_BY_BLOCKS
    // A reply shorter than a block, as most are, costs less a token at a time.
    if (length >= kBlockLength) {
        buffer[length] = '\0';
        tokenCount = BlockSplitter(buffer, text, length, quoteChar, tokens).run();
        return;
    }
#endif
    std::memcpy(buffer, text, length + 1);
    tokenCount = Splitter(buffer, length, quoteChar, tokens).run(buffer);
}
