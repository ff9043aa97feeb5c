// vorn_stringlist: the exported primitives behind the inline operations of
// vorn_string.h. Each builds aside and swaps in, so a failed allocation leaves
// the list as it was.
#include <cstring>
#include <new>

#include "text_memory.h"
#include "vorn_string.h"

namespace {

// Keeps the byte count computed in reserve() below 2^31, and doubling a capacity in push() from
// wrapping.
constexpr unsigned int kMaxItems = 0x7FFFFFFFu / sizeof(vorn_string);

}  // namespace

vorn_stringlist::~vorn_stringlist() {
    clear();
    ::operator delete(items_);
}

// Destroys the texts but keeps the block and capacity_, so later pushes reuse the room; the
// destructor has to free the block itself.
void vorn_stringlist::clear() noexcept {
    while (count_ > 0) {
        items_[--count_].~vorn_string();
    }
}

bool vorn_stringlist::reserve(unsigned int capacity) noexcept {
    if (capacity <= capacity_) {
        return true;
    }
    if (capacity > kMaxItems) {
        return false;
    }
    // Raw room: only the first count_ slots ever hold constructed items.
    void* room = ::operator new(capacity * sizeof(vorn_string), std::nothrow);
    if (room == nullptr) {
        return false;
    }
    // Moving an item is a swap with a fresh empty text, which cannot fail.
    vorn_string* moved = static_cast<vorn_string*>(room);
    for (unsigned int i = 0; i < count_; ++i) {
        // A short text's data_ points into its own object, so copying the bytes would leave it
        // pointing into the old block; swapWith() resets that pointer.
        new (moved + i) vorn_string();
        moved[i].swapWith(items_[i]);
        items_[i].~vorn_string();
    }
    ::operator delete(items_);
    items_ = moved;
    capacity_ = capacity;
    return true;
}

bool vorn_stringlist::push(const vorn_string& item) noexcept {
    // Copied first: `item` may be one of this list's own items, which growing
    // the list would move.
    vorn_string copy;
    if (!copy.assign(item.data_, item.length_)) {
        return false;
    }
    if (count_ == capacity_) {
        const unsigned int grown = capacity_ == 0 ? 4u : capacity_ * 2u;
        // Capacity runs 4, 8, 16 and so on up to kMaxItems. There reserve() succeeds without
        // growing, so the second test is what refuses a push to a full list.
        if (!reserve(grown > kMaxItems ? kMaxItems : grown) || count_ == capacity_) {
            return false;
        }
    }
    new (items_ + count_) vorn_string();
    items_[count_].swapWith(copy);
    ++count_;
    return true;
}

bool vorn_stringlist::assign(const vorn_stringlist& other) noexcept {
    if (this == &other) {
        return true;
    }
    vorn_stringlist built;
    // With the room taken up front, the pushes below never move items, though copying a text can
    // still fail.
    if (!built.reserve(other.count_)) {
        return false;
    }
    for (unsigned int i = 0; i < other.count_; ++i) {
        if (!built.push(other.items_[i])) {
            return false;
        }
    }
    swapItems(built);
    return true;
}

void vorn_stringlist::swapItems(vorn_stringlist& other) noexcept {
    vorn_string* items = items_;
    items_ = other.items_;
    other.items_ = items;
    const unsigned int count = count_;
    count_ = other.count_;
    other.count_ = count;
    const unsigned int capacity = capacity_;
    capacity_ = other.capacity_;
    other.capacity_ = capacity;
}

// Every separator ends a piece, so "a,,b" split at ',' gives "a", "" and "b", and "a," gives "a"
// and "". An empty text gives an empty list, and a NUL separator keeps the whole text as one
// piece.
bool vorn_stringlist::assignPieces(const vorn_string& text, char separator) noexcept {
    vorn_stringlist built;
    const char* cursor = text.data_;
    const char* const end = text.data_ + text.length_;
    if (text.length_ > 0) {
        unsigned int pieces = 1;
        if (separator != '\0') {
            for (const char* p = cursor; p != end; ++p) {
                pieces += *p == separator ? 1u : 0u;
            }
        }
        if (!built.reserve(pieces)) {
            return false;
        }
        for (unsigned int i = 0; i < pieces; ++i) {
            const void* found =
                separator == '\0'
                    ? nullptr
                    : std::memchr(cursor, separator, static_cast<std::size_t>(end - cursor));
            const char* stop = found == nullptr ? end : static_cast<const char*>(found);
            new (built.items_ + i) vorn_string();
            // Counted before the assign, so that if it fails the destructor of `built` also
            // destroys this item.
            built.count_ = i + 1;
            if (!built.items_[i].assign(cursor, static_cast<unsigned int>(stop - cursor))) {
                return false;
            }
            cursor = stop + 1;
        }
    }
    // Take the built items over; `built` then frees what this list held.
    swapItems(built);
    return true;
}

// A NUL separator joins with nothing between. Joining "a", "" and "b" with ',' sums 1 + 1 + 2 = 4
// characters for "a,,b".
bool vorn_stringlist::join(char separator, vorn_string& result) const noexcept {
    const unsigned int gap = separator == '\0' ? 0u : 1u;
    // Wider than a length, so the sum cannot wrap before it is checked against kMaxLength.
    unsigned long long total = 0;
    for (unsigned int i = 0; i < count_; ++i) {
        total += items_[i].length_ + (i > 0 ? gap : 0u);
    }
    if (total > vorn_string::kMaxLength) {
        return false;
    }
    vorn_string joined;
    if (!joined.resize(static_cast<unsigned int>(total))) {
        return false;
    }
    char* out = joined.data_;
    for (unsigned int i = 0; i < count_; ++i) {
        if (i > 0 && gap != 0) {
            *out++ = separator;
        }
        std::memcpy(out, items_[i].data_, items_[i].length_);
        out += items_[i].length_;
    }
    // Swapped in only after the last read, since `result` may be one of this list's items.
    result.swapWith(joined);
    return true;
}
