// The string library of the Visual C++ layout, vorn_string.dll as this build
// makes it, from a program of the same layout: each operation and each
// choice the library documents where the text types leave it open, with the
// string library's exception thrown inside it and caught here.
#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "check.h"
#include "vorn_string.h"

namespace {

const char* text(const vorn_string& value) {
    return value;
}

// The items of `list` joined by '|', into `out` (room for `size` bytes).
const char* itemsOf(const vorn_stringlist& list, char* out, std::size_t size) {
    // used is the length written so far without the NUL. For "a,,b," it goes 1, 2, 4, 5 and leaves
    // "a||b|", so empty items show as adjacent bars.
    std::size_t used = 0;
    out[0] = '\0';
    for (vorn_stringlistIterator it = list.begin(); it != list.end(); ++it) {
        const char* item = *it;
        const std::size_t length = std::strlen(item);
        // The 2 stands for a separator and the NUL. With 5 used, an item of 3 and room for 10, the
        // sum is exactly 10 and the item still fits; a longer one ends the text at a whole item.
        if (used + length + 2 > size) {
            break;
        }
        if (used > 0) {
            out[used++] = '|';
        }
        // Copying length + 1 bytes brings the NUL along, and the next separator overwrites it, so
        // out is terminated after every step.
        std::memcpy(out + used, item, length + 1);
        used += length;
    }
    return out;
}

void readsNumbers() {
    // Spaces around the number and a sign are accepted. Trailing letters, a hexadecimal prefix, a
    // sign alone and 2147483648, one past INT_MAX, all give 0, so a result of 0 does not tell
    // failure from a real zero.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"5", 5},         {"-17", -17},
                 {"+8", 8},        {" 12 ", 12},
                 {"", 0},          {"12a", 0},
                 {"0x10", 0},      {"2147483647", INT_MAX},
                 {"-", 0},         {"-2147483648", INT_MIN},
                 {"2147483648", 0}};
    for (const auto& c : cases) {
        VORN_CHECK_NUMBER(vorn_string(c.text).toInt(), c.value);
        VORN_CHECK_NUMBER(static_cast<int>(vorn_string(c.text)), c.value);
    }
    // Equality with an int is expected to hold only for the number's plain written form. "01" is
    // not equal to 1, and "" is not equal to 0 although toInt() reads it as 0.
    const struct {
        const char* text;
        int number;
        bool equal;
    } comparisons[] = {{"1", 1, true},   {"01", 1, false}, {" 1", 1, false},
                       {"+1", 1, false}, {"", 0, false},   {"-2147483648", INT_MIN, true}};
    for (const auto& c : comparisons) {
        VORN_CHECK((vorn_string(c.text) == c.number) == c.equal);
    }
}

void writesNumbers() {
    // INT_MIN is here because its magnitude does not fit an int, and in base 2 it needs the
    // longest text: a sign and 32 digits. Width is a minimum that counts the sign, so -7 in width
    // 4 gets two spaces, a fill of 0 meaning a space. The 7 in base 99 reads the same in every
    // base above 7.
    const struct {
        int value;
        char fill;
        unsigned int width;
        int base;
        const char* text;
    } cases[] = {{4, 0, 0, 10, "4"},
                 {-1, 0, 0, 10, "-1"},
                 {INT_MIN, 0, 0, 10, "-2147483648"},
                 {255, 0, 0, 16, "ff"},
                 {INT_MIN, 0, 0, 2, "-10000000000000000000000000000000"},
                 {7, 0, 0, 99, "7"},
                 {7, '0', 3, 10, "007"},
                 {-7, 0, 4, 10, "  -7"}};
    for (const auto& c : cases) {
        VORN_CHECK_TEXT(text(vorn_string(c.value, c.fill, c.width, c.base)), c.text);
    }
    const vorn_string format("RC %1 %2 %3 ',%4' %5");
    // Each arg() fills the lowest number still present, so the order of the calls decides which
    // value goes where. The empty string removes %4 and leaves ',' behind; "spare" finds no
    // placeholder and changes nothing.
    VORN_CHECK_TEXT(text(format.arg(13, 0, 0, 10)
                             .arg(7, 0, 0, 10)
                             .arg(40, 0, 0, 10)
                             .arg(vorn_string(""))
                             .arg(0, 0, 0, 10)
                             .arg(vorn_string("spare"))),
                    "RC 13 7 40 ',' 0");
}

void fillsPlaceholders() {
    // The lowest-numbered placeholder is replaced wherever it occurs, and the others wait for
    // later calls. A number has at most two digits, so "%123" is %12 followed by 3 and gives "z3".
    // %0, %00 and a bare % are plain text, and a value that itself contains %1 is not filled
    // again.
    const struct {
        const char* format;
        const char* value;
        const char* result;
    } cases[] = {{"SD '%1'", "CAR SDI Router", "SD 'CAR SDI Router'"},
                 {"%2 then %1", "a", "%2 then a"},
                 {"%1 and %1", "x", "x and x"},
                 {"%7 %12 %3", "z", "%7 %12 z"},
                 {"%123", "z", "z3"},
                 {"%0 %00 %", "z", "%0 %00 %"},
                 {"%1", "%1", "%1"},
                 {"100%", "z", "100%"}};
    for (const auto& c : cases) {
        VORN_CHECK_TEXT(text(vorn_string(c.format).arg(vorn_string(c.value))), c.result);
    }
}

void splits() {
    // The result is the position of the first separator: 2 in "40,41", 0 in ",9", and -1 when
    // there is none. Without a separator the whole text goes left and the right side is emptied.
    const struct {
        const char* text;
        char separator;
        const char* left;
        const char* right;
        int result;
    } cases[] = {{"40,41", ',', "40", "41", 2},
                 {"7,", ',', "7", "", 1},
                 {",9", ',', "", "9", 0},
                 {"a,b,c", ',', "a", "b,c", 1},
                 {"nocomma", ',', "nocomma", "", -1},
                 {"", ',', "", "", -1}};
    for (const auto& c : cases) {
        // Both outputs start with old text, so a split that leaves one of them unwritten is
        // noticed.
        vorn_string left("old");
        vorn_string right("a right side longer than the room inside the object");
        VORN_CHECK_NUMBER(vorn_string(c.text).split(c.separator, left, right), c.result);
        VORN_CHECK_TEXT(text(left), c.left);
        VORN_CHECK_TEXT(text(right), c.right);
    }
    vorn_string pair("left,right");
    vorn_string other;
    // The source is also the left output. The right part must be taken before left is written, or
    // "right" would be lost with the old text.
    pair.split(',', pair, other);
    VORN_CHECK_TEXT(text(pair), "left");
    VORN_CHECK_TEXT(text(other), "right");
}

void copiesAndJoins() {
    // Below, at and past the length kept inside the object.
    static char chars[5001];
    for (const std::size_t length : {0u, 1u, 23u, 24u, 5000u}) {
        std::memset(chars, 'q', length);
        chars[length] = '\0';
        vorn_string original(chars);
        const vorn_string copy(original);
        vorn_string assigned;
        assigned = original;
        // Changing the original after both copies were made shows whether either still depends on
        // its contents.
        original = "changed";
        VORN_CHECK_NUMBER(copy.length(), static_cast<long long>(length));
        VORN_CHECK_TEXT(text(copy), chars);
        VORN_CHECK_TEXT(text(assigned), chars);
    }
    const vorn_string bay("bay");
    VORN_CHECK_TEXT(text(bay + vorn_string("/x")), "bay/x");
    VORN_CHECK_TEXT(text(bay + "/Korvel.vorn_ui"), "bay/Korvel.vorn_ui");
    VORN_CHECK_TEXT(text("PS '" + bay), "PS 'bay");
    vorn_string grown("x");
    // Each round appends the string to itself, so growing must not lose the text being read. Ten
    // doublings of one character give 1024, passing the length kept inside the object on the way.
    for (int i = 0; i < 10; ++i) {
        grown += grown;
    }
    VORN_CHECK_NUMBER(grown.length(), 1024);
    VORN_CHECK(vorn_string("Sources") == "Sources");
    // A text that is only the beginning of the other must not count as equal.
    VORN_CHECK(!(vorn_string("Sources") == "Source"));
    VORN_CHECK(vorn_string("") == static_cast<const char*>(nullptr));
}

void lists() {
    char items[256];
    // Splitting into a list keeps empty items, including one after a trailing comma, and does not
    // trim spaces.
    const struct {
        const char* text;
        const char* items;
    } cases[] = {
        {"", ""}, {"alm_1,alm_2", "alm_1|alm_2"}, {"a,,b,", "a||b|"}, {" a , b ", " a | b "}};
    for (const auto& c : cases) {
        VORN_CHECK_TEXT(itemsOf(vorn_stringlist(vorn_string(c.text), ','), items, sizeof items),
                        c.items);
    }
    vorn_stringlist list;
    VORN_CHECK_TEXT(text(list.toString('\n')), "");
    list << "notify=*"
         << ""
         << "third";
    VORN_CHECK_TEXT(text(list.toString('\n')), "notify=*\n\nthird");
    // Two hundred more items make the list grow well past its first three before it is copied.
    for (int i = 0; i < 200; ++i) {
        list << vorn_string(i, 0, 0, 10);
    }
    const vorn_stringlist copy(list);
    VORN_CHECK_TEXT(text(copy.toString(',')), text(list.toString(',')));
    // The added item comes from the list itself, so an append that moves the items must still read
    // it intact. The check after it reads the copy, which the append must not touch.
    list << *list.begin();
    VORN_CHECK_TEXT(text(*copy.begin()), "notify=*");
}

// An exception thrown inside vorn_string.dll, where the number is written,
// is caught in this module, through msvcrt.dll's handling of both.
void throwsWhenItCannotAllocate() {
    bool caught = false;
    try {
        // The width asks for 4294967295 characters, more than a 32-bit process can hold. Adding
        // one for a NUL would wrap a 32-bit size to 0, so the case also covers a length computed
        // without care for overflow.
        const vorn_string wide(1, ' ', 0xFFFFFFFFu, 10);
        // Reached only if the constructor returned; caught then stays false and the last check
        // fails.
        VORN_CHECK(wide.length() == 0);
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    VORN_CHECK(caught);
}

}  // namespace

int main() {
    readsNumbers();
    writesNumbers();
    fillsPlaceholders();
    splits();
    copiesAndJoins();
    lists();
    throwsWhenItCannotAllocate();
    return vorn::check::finish("string_check");
}
