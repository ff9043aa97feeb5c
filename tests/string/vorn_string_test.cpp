// The string library: its operations, and each choice it makes where the
// text types leave the behaviour open.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "vorn_string.h"

namespace {

// Each case struct below has a PrintTo: without one, GoogleTest prints a
// parameter's bytes, padding and all.

std::vector<std::string> itemsOf(const vorn_stringlist& list) {
    // The items are copied into standard strings, so the result stays as it was when the list
    // changes afterwards, and a failed comparison prints readable text.
    std::vector<std::string> items;
    for (vorn_stringlistIterator it = list.begin(); it != list.end(); ++it) {
        items.emplace_back(static_cast<const char*>(*it));
    }
    return items;
}

// The cast picks the conversion to characters; vorn_string also converts to int.
std::string str(const vorn_string& text) {
    return static_cast<const char*>(text);
}

struct ToIntCase {
    const char* text;
    int value;
};

void PrintTo(const ToIntCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ToInt : public ::testing::TestWithParam<ToIntCase> {};

// Zero stands both for the number 0 and for text that is no number, so a caller cannot tell "0"
// from "abc" by the result.
TEST_P(ToInt, ReadsWholeDecimalTextElseZero) {
    const vorn_string text(GetParam().text);
    EXPECT_EQ(text.toInt(), GetParam().value);
    // The conversion to int has to give what toInt gives, for refused text too.
    EXPECT_EQ(static_cast<int>(text), GetParam().value);
}

// Blanks, tabs and line ends around the number are skipped, but not those after a sign or between
// digits. A number out of range gives 0, neither wrapped nor held at the limit: 2147483647 is read
// and 2147483648 is not. The range is judged by value, not by the count of digits, so 42 behind
// many zeros is still 42.
INSTANTIATE_TEST_SUITE_P(
    Choices, ToInt,
    ::testing::Values(ToIntCase{"5", 5}, ToIntCase{"-17", -17}, ToIntCase{"+8", 8},
                      ToIntCase{"007", 7}, ToIntCase{" 12 ", 12}, ToIntCase{"\t3\n", 3},
                      ToIntCase{"", 0}, ToIntCase{"-", 0}, ToIntCase{"+", 0}, ToIntCase{"abc", 0},
                      ToIntCase{"12a", 0}, ToIntCase{"1 2", 0}, ToIntCase{"- 1", 0},
                      ToIntCase{"0x10", 0}, ToIntCase{"2147483647", INT_MAX},
                      ToIntCase{"-2147483648", INT_MIN}, ToIntCase{"2147483648", 0},
                      ToIntCase{"-2147483649", 0}, ToIntCase{"99999999999999999999", 0},
                      ToIntCase{"00000000000000000000042", 42}));

struct EqualsNumberCase {
    const char* text;
    int number;
    bool equal;
};

void PrintTo(const EqualsNumberCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" == " << c.number;
}

class EqualsNumber : public ::testing::TestWithParam<EqualsNumberCase> {};

// The comparison asks whether the text is what the number would be written as, not what it would
// be read as. So "01" and " 1" differ from 1 although toInt reads both as 1, and "" differs from 0
// although toInt gives 0 for it.
TEST_P(EqualsNumber, OnlyThePlainDecimalFormEquals) {
    EXPECT_EQ(vorn_string(GetParam().text) == GetParam().number, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EqualsNumber,
    ::testing::Values(EqualsNumberCase{"1", 1, true}, EqualsNumberCase{"01", 1, false},
                      EqualsNumberCase{" 1", 1, false}, EqualsNumberCase{"1 ", 1, false},
                      EqualsNumberCase{"+1", 1, false}, EqualsNumberCase{"-0", 0, false},
                      EqualsNumberCase{"0", 0, true}, EqualsNumberCase{"", 0, false},
                      EqualsNumberCase{"-2147483648", INT_MIN, true},
                      EqualsNumberCase{"2", 1, false}));

struct SplitCase {
    const char* text;
    char separator;
    const char* left;
    const char* right;
    // The position of the separator, counted from 0, which is also the length of the left part; -1
    // when there is none.
    int result;
};

// The separator is printed as a number because it can be NUL, which would not show as a character.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" at " << static_cast<int>(c.separator);
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, DividesAtTheFirstSeparator) {
    // Both targets start with a text, so a split that left one of them untouched would be seen,
    // above all where the right part is empty.
    vorn_string left("old");
    vorn_string right("old");
    EXPECT_EQ(vorn_string(GetParam().text).split(GetParam().separator, left, right),
              GetParam().result);
    EXPECT_EQ(str(left), GetParam().left);
    EXPECT_EQ(str(right), GetParam().right);
}

// Without a separator the whole text goes to the left and the right is emptied. A part after the
// first separator keeps any further ones: "value=a=b" gives "a=b" and 5. A NUL as separator is not
// found at the end of the text; it gives -1.
INSTANTIATE_TEST_SUITE_P(
    Choices, Split,
    ::testing::Values(SplitCase{"40,41", ',', "40", "41", 2}, SplitCase{"7,", ',', "7", "", 1},
                      SplitCase{",9", ',', "", "9", 0}, SplitCase{"a,b,c", ',', "a", "b,c", 1},
                      SplitCase{"value=a=b", '=', "value", "a=b", 5},
                      SplitCase{"nocomma", ',', "nocomma", "", -1}, SplitCase{"", ',', "", "", -1},
                      SplitCase{"a,b", '\0', "a,b", "", -1}));

TEST(Split, MayWriteIntoTheTextItself) {
    vorn_string text("left,right");
    vorn_string other;
    // The left target is the text being split, so writing "left" into it must not destroy "right"
    // before that part has been taken.
    text.split(',', text, other);
    EXPECT_EQ(str(text), "left");
    EXPECT_EQ(str(other), "right");
    vorn_string again("a=b");
    // Now the right target is the source: "b" moves to the front of the text it is read from.
    again.split('=', other, again);
    EXPECT_EQ(str(other), "a");
    EXPECT_EQ(str(again), "b");
}

struct ArgCase {
    const char* format;
    const char* text;
    const char* result;
};

class Arg : public ::testing::TestWithParam<ArgCase> {};

// One call replaces one number, the lowest in the text, wherever it stands and however often;
// higher numbers wait for later calls.
TEST_P(Arg, FillsTheLowestPlaceholder) {
    EXPECT_EQ(str(vorn_string(GetParam().format).arg(vorn_string(GetParam().text))),
              GetParam().result);
}

// In "%7 %12 %3" the 3 is filled although it comes last. In "%123" the number is 12, and the 3
// after it stays as text. A number of 0 is no placeholder, but a leading zero is allowed, so "%05"
// is 5. A text of "%1" put in for %1 is left as it is by that same call.
INSTANTIATE_TEST_SUITE_P(
    Choices, Arg,
    ::testing::Values(ArgCase{"SD '%1'", "CAR SDI Router", "SD 'CAR SDI Router'"},
                      ArgCase{"%2 then %1", "a", "%2 then a"},
                      ArgCase{"%1 and %1", "x", "x and x"},   // every occurrence
                      ArgCase{"%7 %12 %3", "z", "%7 %12 z"},  // lowest number, not first
                      ArgCase{"%123", "z", "z3"},             // at most two digits
                      ArgCase{"%0 %00 %", "z", "%0 %00 %"},   // not placeholders
                      ArgCase{"%05", "z", "z"},               // names 5
                      ArgCase{"no placeholder", "z", "no placeholder"},
                      ArgCase{"%1", "%1", "%1"},  // inserted text not rescanned
                      ArgCase{"%1%2", "", "%2"}, ArgCase{"", "z", ""},
                      ArgCase{"100%", "z", "100%"}));

TEST(Arg, ChainedCallsFillPlaceholdersInOrderAndSpareArgumentsChangeNothing) {
    // The format is const: a call to arg returns a new text, and the next call fills what is then
    // the lowest number. The empty text uses up %4 and leaves ',' behind. After the fifth call no
    // placeholder is left, so the spare one returns its text unchanged.
    const vorn_string format("RC %1 %2 %3 ',%4' %5");
    EXPECT_EQ(str(format.arg(13, 0, 0, 10)
                      .arg(7, 0, 0, 10)
                      .arg(40, 0, 0, 10)
                      .arg(vorn_string(""))
                      .arg(0, 0, 0, 10)
                      .arg(vorn_string("spare"))),
              "RC 13 7 40 ',' 0");
}

struct NumberCase {
    int value;
    // A fill of 0, the NUL character, pads with blanks, as -7 in width 4 shows: two blanks, then
    // -7.
    char fill;
    // The least width, not the greatest: 1234 in width 2 keeps its four digits.
    unsigned int width;
    int base;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " in base " << c.base << ", width " << c.width;
}

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, WritesTheNumber) {
    const NumberCase& c = GetParam();
    // The constructor and arg take the same four values in the same order and have to write the
    // same text. The brackets around %1 in the second check show that the padding goes in with the
    // number.
    EXPECT_EQ(str(vorn_string(c.value, c.fill, c.width, c.base)), c.text);
    EXPECT_EQ(str(vorn_string("<%1>").arg(c.value, c.fill, c.width, c.base)),
              std::string("<") + c.text + ">");
}

// INT_MIN is the hard case, as its magnitude does not fit an int: negating it before taking digits
// would overflow. In base 2 it is a minus sign, a 1 and 31 zeros. Digits above 9 are small
// letters, as in "ff".
INSTANTIATE_TEST_SUITE_P(
    Choices, NumberText,
    ::testing::Values(NumberCase{4, 0, 0, 10, "4"}, NumberCase{0, 0, 0, 10, "0"},
                      NumberCase{-1, 0, 0, 10, "-1"}, NumberCase{INT_MAX, 0, 0, 10, "2147483647"},
                      NumberCase{INT_MIN, 0, 0, 10, "-2147483648"}, NumberCase{255, 0, 0, 16, "ff"},
                      NumberCase{5, 0, 0, 2, "101"},
                      NumberCase{INT_MIN, 0, 0, 2, "-10000000000000000000000000000000"},
                      NumberCase{7, 0, 0, 1, "7"},  // other bases mean 10
                      NumberCase{7, 0, 0, 99, "7"}, NumberCase{7, '0', 3, 10, "007"},
                      NumberCase{-7, 0, 4, 10, "  -7"}, NumberCase{1234, '*', 2, 10, "1234"}));

TEST(Text, NullPointerGivesTheEmptyText) {
    const vorn_string fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.length(), 0u);
    // The empty text still gives a pointer to a terminated string, not null.
    EXPECT_STREQ(static_cast<const char*>(fromNull), "");
    vorn_string assigned("x");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.length(), 0u);
    // A null pointer compares as the empty text does, so it equals "" and differs from "a".
    EXPECT_TRUE(vorn_string("") == static_cast<const char*>(nullptr));
    EXPECT_FALSE(vorn_string("a") == static_cast<const char*>(nullptr));
}

TEST(Text, CopiesAreIndependentAtEverySize) {
    // Below, at and past the length kept inside the object.
    for (std::size_t n : {0u, 1u, 22u, 23u, 24u, 100u, 5000u}) {
        const std::string chars(n, 'q');
        vorn_string original(chars.c_str());
        vorn_string copy(original);
        vorn_string assigned;
        assigned = original;
        // The original is overwritten after both copies were made; had one of them shared its
        // characters, it would now read "changed" or hold freed memory.
        original = "changed";
        EXPECT_EQ(copy.length(), n);
        EXPECT_EQ(str(copy), chars);
        EXPECT_EQ(str(assigned), chars);
    }
}

TEST(Text, AssignmentFromItselfAndFromItsOwnCharacters) {
    vorn_string text("a text longer than the inline room of the object");
    const vorn_string& same = text;
    // The source and the target are one object, so freeing the old characters before copying would
    // lose the text.
    text = same;
    EXPECT_EQ(str(text), "a text longer than the inline room of the object");
    // The source points 7 characters into the target's own storage, past "a text ". The 41
    // characters left have to be moved while that storage is still held, and the two ranges
    // overlap.
    text = static_cast<const char*>(text) + 7;  // a tail of its own characters
    EXPECT_EQ(str(text), "longer than the inline room of the object");
}

TEST(Text, ConcatenationInEveryForm) {
    const vorn_string a("bay");
    EXPECT_EQ(str(a + vorn_string("/x")), "bay/x");
    EXPECT_EQ(str(a + "/Korvel.vorn_ui"), "bay/Korvel.vorn_ui");
    // Here the characters stand on the left, so this needs an operator outside the class; a member
    // would take only a vorn_string there.
    EXPECT_EQ(str("PS '" + a), "PS 'bay");
    vorn_string grown("x");
    for (int i = 0; i < 10; ++i) {
        // The length doubles from 1 to 1024 in ten steps. When the room grows, the source moves
        // with the target, so a pointer to the old characters must not be read once they are
        // freed.
        grown += grown;  // appending itself, through every growth step
    }
    EXPECT_EQ(grown.length(), 1024u);
    EXPECT_EQ(str(grown), std::string(1024, 'x'));
}

TEST(Text, ComparesCharacterForCharacter) {
    EXPECT_TRUE(vorn_string("Sources") == "Sources");
    EXPECT_FALSE(vorn_string("Sources") == "sources");
    // A text that is merely the beginning of the other is not equal, whichever side is the
    // shorter.
    EXPECT_FALSE(vorn_string("Sources") == "Source");
    EXPECT_FALSE(vorn_string("Source") == "Sources");
}

struct PiecesCase {
    const char* text;
    char separator;
    std::vector<std::string> items;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" at " << static_cast<int>(c.separator);
}

class Pieces : public ::testing::TestWithParam<PiecesCase> {};

// The list has one item more than the text has separators, empty ones included, except that an
// empty text gives no item at all.
TEST_P(Pieces, ListFromText) {
    const vorn_stringlist list(vorn_string(GetParam().text), GetParam().separator);
    EXPECT_EQ(itemsOf(list), GetParam().items);
}

// So "," gives two empty items and "a,,b," gives four, the last one empty. A NUL as separator
// divides nothing.
INSTANTIATE_TEST_SUITE_P(
    Choices, Pieces,
    ::testing::Values(PiecesCase{"", ',', {}}, PiecesCase{"alm_1", ',', {"alm_1"}},
                      PiecesCase{"alm_1,alm_2", ',', {"alm_1", "alm_2"}},
                      PiecesCase{",", ',', {"", ""}}, PiecesCase{"a,,b,", ',', {"a", "", "b", ""}},
                      PiecesCase{" a , b ", ',', {" a ", " b "}},  // nothing trimmed
                      PiecesCase{"a,b", '\0', {"a,b"}}));

TEST(List, JoinsWithTheSeparatorBetweenItems) {
    vorn_stringlist list;
    EXPECT_EQ(str(list.toString('\n')), "");
    list << "notify=*";
    EXPECT_EQ(str(list.toString('\n')), "notify=*");
    // The empty item keeps its place: two line ends follow each other in the joined text.
    list << ""
         << "third";
    EXPECT_EQ(str(list.toString('\n')), "notify=*\n\nthird");
    // A NUL means no separator, so the items run together and no NUL is written between them.
    EXPECT_EQ(str(list.toString('\0')), "notify=*third");
    EXPECT_EQ(str(vorn_stringlist(vorn_string(""), ',').toString('\n')), "");
}

TEST(List, GrowsAndCopiesWithItsItemsIntact) {
    vorn_stringlist list;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        // The lengths run from 9 to 50 characters, so the list holds items kept inside the object
        // and items on the heap, and has to carry both over when it grows.
        const std::string item = "control_" + std::to_string(i) + std::string(i % 40, '!');
        list << vorn_string(item.c_str());
        expected.push_back(item);
    }
    vorn_stringlist copy(list);
    vorn_stringlist assigned;
    assigned = list;
    // Appended after the copies were made, so that a copy sharing its items with the original
    // would show the extra one.
    list << "more";
    EXPECT_EQ(itemsOf(copy), expected);
    EXPECT_EQ(itemsOf(assigned), expected);
}

TEST(List, AppendingOneOfItsOwnItems) {
    vorn_stringlist list;
    list << "first"
         << "second"
         << "third"
         << "fourth";  // full: the next append grows it
    // The argument is a reference into the list's own storage. The growth must not release the
    // first item before it has been copied to the end.
    list << *list.begin();
    EXPECT_EQ(itemsOf(list),
              (std::vector<std::string>{"first", "second", "third", "fourth", "first"}));
}

TEST(List, IteratorVisitsEachItemOnceInOrder) {
    const vorn_stringlist list(vorn_string("a,b,c"), ',');
    vorn_stringlistIterator it = list.begin();
    EXPECT_EQ(str(*it), "a");
    ++it;
    EXPECT_EQ(str(*it), "b");
    ++it;
    EXPECT_EQ(str(*it), "c");
    ++it;
    // The end is tested with !=, the comparison the loop in itemsOf relies on. For an empty list
    // begin and end are equal, so that loop does not run.
    EXPECT_FALSE(it != list.end());
    const vorn_stringlist empty;
    EXPECT_FALSE(empty.begin() != empty.end());
}

}  // namespace
