// The string layer driven by a fuzzed program of operations on four texts,
// each shadowed by a std::string that follows the behaviour vorn_string.h
// documents. After every operation each text must equal its shadow, byte for
// byte and NUL-terminated; every result is compared with the reference.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vorn_string.h"

namespace {

// Reads the fuzzer's bytes as small numbers and texts; past the end every
// read gives 0 or the empty text.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return size_ == 0; }
    std::uint8_t byte() {
        // The check comes first because the pointer may stand at the end of the input, or be null
        // for an empty one, and must not be read then.
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    std::int32_t number() {
        // Built most significant byte first in an unsigned value, so the shifts cannot overflow a
        // signed one. If the input runs out, the remaining low bytes are zero: a lone last byte 01
        // gives 0x01000000, which is 16777216.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<std::int32_t>(value);
    }
    // A length byte, then that many bytes (NULs dropped: a text holds none).
    // Lengths from 128 on stand for long texts, past the inline capacity.
    std::string text() {
        const std::uint8_t head = byte();
        // A head of 128 gives 24 bytes and 255 gives 128 * 24 = 3072. The length counts bytes
        // taken from the input, so dropped NULs or an early end make the text shorter than it
        // says.
        std::size_t length = head < 128 ? head : static_cast<std::size_t>(head - 127) * 24;
        std::string text;
        while (length-- > 0 && size_ > 0) {
            const char c = static_cast<char>(byte());
            if (c != '\0') {
                text.push_back(c);
            }
        }
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Spelled out rather than taken from the C library, so that the answer depends on no locale and
// bytes from 128 on need no cast.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts optional blanks, one optional sign, at least one digit and optional blanks, and gives 0
// for anything else. So " -12 " is -12, while "12x", "- 12" and the empty text are 0.
std::int32_t referenceToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    if (i == text.size() || !isDigit(text[i])) {
        return 0;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Leaving the loop as soon as the limit is passed keeps the 64-bit sum from overflowing,
        // however many digits follow. 2147483648 itself passes here because it is valid after a
        // minus sign.
        if (magnitude > 2147483648LL) {
            return 0;
        }
    }
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    // Text left after the trailing blanks makes the whole text no number. 2147483648 without a
    // minus is refused here, since only the negative range reaches that far.
    if (i != text.size() || (!negative && magnitude > 2147483647LL)) {
        return 0;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string referenceNumber(std::int32_t value, char fill, unsigned int width, int base) {
    // A base outside 2 to 36 falls back to 10, so a fuzzed base of 0, 1 or a negative number still
    // has a defined result.
    const std::int64_t radix = base >= 2 && base <= 36 ? base : 10;
    // Widened before it is negated, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
    std::string digits;
    // The body runs once even for zero, which gives "0" rather than an empty text.
    do {
        const int digit = static_cast<int>(magnitude % radix);
        digits.insert(digits.begin(),
                      static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        magnitude /= radix;
    } while (magnitude != 0);
    if (value < 0) {
        digits.insert(digits.begin(), '-');
    }
    // The sign is already in place, so the fill goes in front of it: -5 with fill '0' and width 4
    // becomes "00-5". A width no greater than the text's length changes nothing, and nothing is
    // ever cut.
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), fill == '\0' ? ' ' : fill);
    }
    return digits;
}

// The placeholder at format[i]: '%' and one or two digits naming 1 to 99.
int placeholderAt(const std::string& format, std::size_t i, std::size_t& width) {
    if (format[i] != '%' || i + 1 >= format.size() || !isDigit(format[i + 1])) {
        return 0;
    }
    // At most two digits belong to the placeholder: "%123" is number 12 with width 3, and the '3'
    // stays ordinary text. "%0" and "%00" yield 0, which callers take as no placeholder.
    width = i + 2 < format.size() && isDigit(format[i + 2]) ? 3 : 2;
    return std::stoi(format.substr(i + 1, width - 1));
}

// Replaces each occurrence of the lowest-numbered placeholder and leaves the others: "%2-%1-%1"
// with "x" gives "%2-x-x". Without a placeholder the format comes back unchanged.
std::string referenceArg(const std::string& format, const std::string& text) {
    int lowest = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        std::size_t width = 0;
        const int number = placeholderAt(format, i, width);
        if (number > 0 && (lowest == 0 || number < lowest)) {
            lowest = number;
        }
    }
    std::string result;
    for (std::size_t i = 0; i < format.size();) {
        std::size_t width = 0;
        if (lowest > 0 && placeholderAt(format, i, width) == lowest) {
            // The inserted text goes straight to the result and is not scanned, so a "%1" inside
            // it is not replaced in turn.
            result += text;
            i += width;
        } else {
            result += format[i++];
        }
    }
    return result;
}

// An empty text has no pieces, not one empty piece. Otherwise n separators give n + 1 pieces,
// empty ones kept: "a,,b," split at ',' gives "a", "", "b" and "".
std::vector<std::string> referencePieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (separator == '\0') {
        return {text};
    }
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::string referenceJoin(const std::vector<std::string>& items, char separator) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Tests the index, not whether anything was joined yet, so a leading empty item keeps its
        // separator: "" and "a" joined with ',' give ",a".
        if (i > 0 && separator != '\0') {
            joined += separator;
        }
        joined += items[i];
    }
    return joined;
}

bool same(const vorn_string& text, const std::string& expected) {
    const char* chars = text;
    // The lengths must agree before the bytes are compared. The extra byte in the comparison is
    // the terminating NUL.
    return chars != nullptr && text.length() == expected.size() &&
           std::memcmp(chars, expected.c_str(), expected.size() + 1) == 0;
}

bool sameItems(const vorn_stringlist& list, const std::vector<std::string>& expected) {
    std::size_t count = 0;
    for (vorn_stringlistIterator it = list.begin(); it != list.end(); ++it) {
        // The count is tested before it is used as an index, so a list longer than expected fails
        // here; a shorter one fails at the final return.
        if (count == expected.size() || !same(*it, expected[count])) {
            return false;
        }
        ++count;
    }
    return count == expected.size();
}

constexpr int kTexts = 4;
// Operations that would make a longer text are skipped: a text that doubles
// at every step would soon fill the memory and says nothing new.
constexpr std::size_t kMaxText = 8192;

}  // namespace

// Each step takes three text indexes, an operation and then that operation's own operands from the
// input. An input that ends inside a step still completes it with zeros, and 64 steps bound the
// run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    vorn_string texts[kTexts];
    std::string shadows[kTexts];
    const auto pick = [&in]() { return in.byte() % kTexts; };

    for (int step = 0; step < 64 && !in.done(); ++step) {
        // The three indexes may coincide, which is how operations get the same text as source and
        // target. Separate statements fix the order in which the bytes are taken.
        const int a = pick();
        const int b = pick();
        const int c = pick();
        switch (in.byte() % 12) {
            case 0: {  // assignment from a character text, or a null one
                const std::string text = in.text();
                // The single byte 0x7f stands for the null pointer, which must leave the text
                // empty.
                if (text == "\x7f") {
                    texts[a] = static_cast<const char*>(nullptr);
                    shadows[a].clear();
                } else {
                    texts[a] = text.c_str();
                    shadows[a] = text;
                }
                break;
            }
            case 1: {  // copies, self-assignment included
                texts[a] = texts[b];
                shadows[a] = shadows[b];
                // Made after the assignment, so when c equals a it copies the newly assigned text.
                const vorn_string copy(texts[c]);
                VORN_FUZZ_CHECK(same(copy, shadows[c]));
                break;
            }
            case 2: {  // the three forms of +
                const std::string left = shadows[a];
                const std::string right = shadows[b];
                // Breaking out skips only the operation: the comparison of all texts below still
                // runs. The byte that chooses the form has not been read yet and goes to the next
                // step.
                if (left.size() + right.size() > kMaxText) {
                    break;
                }
                switch (in.byte() % 3) {
                    case 0:
                        texts[c] = texts[a] + texts[b];
                        break;
                    case 1:
                        texts[c] = texts[a] + right.c_str();
                        break;
                    default:
                        texts[c] = left.c_str() + texts[b];
                        break;
                }
                shadows[c] = left + right;
                break;
            }
            case 3:  // +=, onto itself included
                if (shadows[a].size() + shadows[b].size() > kMaxText) {
                    break;
                }
                texts[a] += texts[b];
                shadows[a] += std::string(shadows[b]);
                break;
            case 4: {  // split, into the text itself included
                const char separator = static_cast<char>(in.byte());
                // Kept aside because b or c may name the text being split, whose shadow is then
                // overwritten below.
                const std::string whole = shadows[a];
                const std::size_t at =
                    separator == '\0' ? std::string::npos : whole.find(separator);
                const int result = texts[a].split(separator, texts[b], texts[c]);
                VORN_FUZZ_CHECK(result == (at == std::string::npos ? -1 : static_cast<int>(at)));
                // "k=v=w" split at '=' returns 1 and gives "k" and "v=w". With no match, b gets
                // the whole text and c the empty one. The order matters when b equals c: the
                // second part, written last, is what remains.
                shadows[b] = whole.substr(0, at);
                shadows[c] = at == std::string::npos ? std::string() : whole.substr(at + 1);
                break;
            }
            case 5: {  // arg with a text
                const std::string expected = referenceArg(shadows[a], shadows[b]);
                // Measured on the finished reference, since the two lengths alone don't tell how
                // often the placeholder repeats.
                if (expected.size() > kMaxText) {
                    break;
                }
                texts[c] = texts[a].arg(texts[b]);
                shadows[c] = expected;
                break;
            }
            case 6: {  // arg with a number
                const std::int32_t value = in.number();
                const char fill = static_cast<char>(in.byte());
                const unsigned int width = in.byte();
                // Read as a signed byte, so negative bases and ones outside 2 to 36 come up as
                // well.
                const int base = static_cast<std::int8_t>(in.byte());
                const std::string expected =
                    referenceArg(shadows[a], referenceNumber(value, fill, width, base));
                if (expected.size() > kMaxText) {
                    break;
                }
                texts[c] = texts[a].arg(value, fill, width, base);
                shadows[c] = expected;
                break;
            }
            case 7: {  // the number constructor; a width past any text fails cleanly
                const std::int32_t value = in.number();
                const char fill = static_cast<char>(in.byte());
                const bool huge = (in.byte() & 7) == 0;
                // The huge width is at least 2147483648, and the constructor is expected to answer
                // it with std::bad_alloc.
                const unsigned int width = huge ? 0x80000000u + in.byte() : in.byte();
                const int base = static_cast<std::int8_t>(in.byte());
                try {
                    texts[c] = vorn_string(value, fill, width, base);
                    VORN_FUZZ_CHECK(!huge);
                    // Reached only when the constructor succeeds. After a throw the shadow keeps
                    // its old value, so the comparison at the end of the step also demands that
                    // the target text is unchanged.
                    shadows[c] = referenceNumber(value, fill, width, base);
                } catch (const std::bad_alloc&) {
                    VORN_FUZZ_CHECK(huge);
                }
                break;
            }
            case 8: {  // toInt, operator int and equality with a number
                const std::int32_t expected = referenceToInt(shadows[a]);
                VORN_FUZZ_CHECK(texts[a].toInt() == expected);
                VORN_FUZZ_CHECK(static_cast<int>(texts[a]) == expected);
                // Half of the byte values pick the text's own number, because a random one would
                // hardly ever match and the equal case would go untested.
                const std::int32_t number = (in.byte() & 1) ? expected : in.number();
                // Equality asks for the exact decimal form, unlike toInt: " 7" and "+7" both
                // convert to 7 but do not equal 7.
                VORN_FUZZ_CHECK((texts[a] == number) == (shadows[a] == std::to_string(number)));
                break;
            }
            case 9: {  // equality with a character text
                VORN_FUZZ_CHECK((texts[a] == shadows[b].c_str()) == (shadows[a] == shadows[b]));
                VORN_FUZZ_CHECK((texts[a] == static_cast<const char*>(nullptr)) ==
                                shadows[a].empty());
                // The argument here is the text's own characters, not a separate copy of them.
                VORN_FUZZ_CHECK(texts[a] == static_cast<const char*>(texts[a]));
                break;
            }
            case 10: {  // the list of a text's pieces, joined again
                const char separator = static_cast<char>(in.byte());
                const char joiner = static_cast<char>(in.byte());
                const vorn_stringlist list(texts[a], separator);
                const std::vector<std::string> pieces = referencePieces(shadows[a], separator);
                VORN_FUZZ_CHECK(sameItems(list, pieces));
                vorn_stringlist copy(list);
                VORN_FUZZ_CHECK(sameItems(copy, pieces));
                // Assigning an empty list must drop the old items, and the assignment after it
                // must find the source list still whole.
                copy = vorn_stringlist();
                VORN_FUZZ_CHECK(sameItems(copy, {}));
                copy = list;
                VORN_FUZZ_CHECK(sameItems(copy, pieces));
                // No size check is needed: at most one joiner takes the place of each separator
                // removed, so the result is never longer than the source text.
                texts[b] = list.toString(joiner);
                shadows[b] = referenceJoin(pieces, joiner);
                // Splitting and joining with the same separator must restore the text, which also
                // checks the two reference functions against each other.
                if (separator != '\0' && joiner == separator) {
                    VORN_FUZZ_CHECK(shadows[b] == shadows[a]);
                }
                break;
            }
            default: {  // a list grown item by item, from its own items too
                vorn_stringlist list;
                std::vector<std::string> items;
                const int count = in.byte() % 12;
                for (int i = 0; i < count; ++i) {
                    const std::uint8_t from = in.byte();
                    // The low bit chooses between an item of the list and one of the four texts,
                    // and the remaining bits give the index. While the list is empty, a text is
                    // taken either way.
                    if ((from & 1) && !items.empty()) {
                        const std::size_t k = (from >> 1) % items.size();
                        vorn_stringlistIterator it = list.begin();
                        for (std::size_t j = 0; j < k; ++j) {
                            ++it;
                        }
                        // The argument refers to an item inside the list that is growing, so the
                        // append must still read it correctly.
                        list << *it;
                        items.push_back(std::string(items[k]));
                    } else {
                        list << texts[(from >> 1) % kTexts];
                        items.push_back(shadows[(from >> 1) % kTexts]);
                    }
                }
                VORN_FUZZ_CHECK(sameItems(list, items));
                const char joiner = static_cast<char>(in.byte());
                const std::string joined = referenceJoin(items, joiner);
                // Up to 11 items of 8192 characters could be joined, far past the limit. Only the
                // join is skipped; the list itself has been compared by now.
                if (joined.size() > kMaxText) {
                    break;
                }
                texts[c] = list.toString(joiner);
                shadows[c] = joined;
                break;
            }
        }
        // Compares all four texts, not just the target, so an operation that disturbs an operand
        // or an unrelated text is noticed at the step that did it.
        for (int i = 0; i < kTexts; ++i) {
            VORN_FUZZ_CHECK(same(texts[i], shadows[i]));
        }
    }
    return 0;
}
