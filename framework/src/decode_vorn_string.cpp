#include "vorn/decode_vorn_string.h"

#include <cstdint>
#include <cstring>

#include "vorn/detail/empty_text.h"
#include "vorn/detail/word_scan.h"

#if defined(__SSE2__) && VORN_SCAN_BY_WORDS
#include <emmintrin.h>
#define VORN_DECODE_BY_BLOCKS 1
#else
#define VORN_DECODE_BY_BLOCKS 0
#endif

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

// The same scan, 64 characters at a time where the processor has SSE2. For
// each chunk of 64: which characters are quotes and which are spaces, as two
// 64-bit masks (four 16-byte compares); from the quotes, which characters lie
// inside a group (a running parity of the quotes); from those, the
// separators (every quote, and the spaces outside groups) and the characters
// where a token begins, as bits. The chunk is written into the copy with its
// separators overwritten by NUL, sixteen bytes at a time, so the scan is the
// copy; then the tokens are taken from the bits. Should a 33rd token begin,
// the scan has gone past where it ends: from there on the copy is written as
// the reply has it.
class BlockSplitter {
  public:
    BlockSplitter(char* text, const char* reply, std::size_t length, char quote,
                  const char** tokens) noexcept
        : text_(text),
          reply_(reply),
          length_(length),
          tokens_(tokens),
          quote_(_mm_set1_epi8(quote)),
          space_(_mm_set1_epi8(' ')) {}

    int run() noexcept {
        int begun = 1;
        for (std::size_t at = 0; at < length_; at += kChunk) {
            const std::size_t count = length_ - at < kChunk ? length_ - at : kChunk;
            const std::uint64_t begins = chunk(at, count);
            if (!take(at, begins, begun)) {
                break;
            }
        }
        return begun;
    }

  private:
    static constexpr std::size_t kChunk = 64;
    static constexpr std::size_t kBlock = 16;

    // Scans and writes the `count` (1 to 64) characters at `at`; gives the
    // characters where a token begins, one bit each.
    std::uint64_t chunk(std::size_t at, std::size_t count) noexcept {
        __m128i characters[4];
        __m128i spaceBytes[4];
        std::uint64_t quotes = 0;
        std::uint64_t spaces = 0;
        const std::size_t blocks = (count + kBlock - 1) / kBlock;
        for (std::size_t k = 0; k < blocks; ++k) {
            characters[k] = load(at + k * kBlock, count - k * kBlock);
            const __m128i isQuote = _mm_cmpeq_epi8(characters[k], quote_);
            spaceBytes[k] = _mm_cmpeq_epi8(characters[k], space_);
            quotes |=
                static_cast<std::uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(isQuote)))
                << (k * kBlock);
            spaces |= static_cast<std::uint64_t>(
                          static_cast<unsigned int>(_mm_movemask_epi8(spaceBytes[k])))
                      << (k * kBlock);
        }
        const std::uint64_t valid =
            count == kChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1u;
        quotes &= valid;
        // A quote character that is also the space is a quote.
        spaces &= valid & ~quotes;
        std::uint64_t inside;  // inside a group, before the character's own effect
        std::uint64_t separators;
        if (quotes == 0) {
            inside = inGroup_ & valid;
            separators = spaces & ~inside;
        } else {
            // Bit i of `parity`: an odd number of quotes at 0 to i.
            std::uint64_t parity = quotes;
            parity ^= parity << 1;
            parity ^= parity << 2;
            parity ^= parity << 4;
            parity ^= parity << 8;
            parity ^= parity << 16;
            parity ^= parity << 32;
            inside = (parity ^ quotes ^ inGroup_) & valid;
            inGroup_ ^= ~std::uint64_t{0} * (parity >> 63);
            separators = quotes | (spaces & ~inside);
        }
        // A token begins where the character before was overwritten: at a
        // character that is no separator, or at a quote that closes a group.
        const std::uint64_t begins =
            ((valid & ~separators) | (quotes & inside)) & ((separators << 1) | afterSeparator_);
        afterSeparator_ = separators >> 63;
        for (std::size_t k = 0; k < blocks; ++k) {
            // Spaces alone need no mask of their own: the compare gave it.
            const __m128i overwrite =
                separators == spaces
                    ? spaceBytes[k]
                    : byteMask(static_cast<unsigned int>((separators >> (k * kBlock)) & 0xFFFFu));
            store(at + k * kBlock, count - k * kBlock, _mm_andnot_si128(overwrite, characters[k]));
        }
        return begins;
    }

    // The tokens whose first characters `begins` marks in the chunk at `at`;
    // false when a 33rd token began, which ends the scan.
    bool take(std::size_t at, std::uint64_t begins, int& begun) noexcept {
        char* const chunkText = text_ + at;
        const char** const tokens = tokens_;
        int count = begun;
        if (count + __builtin_popcountll(begins) <= decodeVORNString::MAX_TOKENS) {
            // All of them fit: no test of the limit on the way.
            for (; begins != 0; begins &= begins - 1) {
                tokens[count++] = chunkText + __builtin_ctzll(begins);
            }
            begun = count;
            return true;
        }
        for (; count < decodeVORNString::MAX_TOKENS; begins &= begins - 1) {
            tokens[count++] = chunkText + __builtin_ctzll(begins);
        }
        begun = count;
        // A 33rd token. A closing quote there was overwritten before the
        // token began, and stays so.
        const std::size_t first = at + static_cast<std::size_t>(__builtin_ctzll(begins));
        const std::size_t from = text_[first] == '\0' ? first + 1 : first;
        std::memcpy(text_ + from, reply_ + from, length_ - from);
        return false;
    }

    // The sixteen characters at `at`, of which `left` are the reply's;
    // beyond the reply's end, zeros, and nothing past it is read.
    __m128i load(std::size_t at, std::size_t left) const noexcept {
        if (left >= kBlock) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(reply_ + at));
        }
        alignas(16) char last[kBlock] = {};
        std::memcpy(last, reply_ + at, left);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(last));
    }

    // Writes the first `left` (up to sixteen) of `bytes` at `at` in the copy.
    void store(std::size_t at, std::size_t left, __m128i bytes) noexcept {
        if (left >= kBlock) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text_ + at), bytes);
            return;
        }
        alignas(16) char last[kBlock];
        _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
        std::memcpy(text_ + at, last, left);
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
    const char** const tokens_;
    const __m128i quote_;
    const __m128i space_;
    std::uint64_t inGroup_ = 0;         // all ones while a group is open
    std::uint64_t afterSeparator_ = 0;  // 1 when the character before the chunk was overwritten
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
