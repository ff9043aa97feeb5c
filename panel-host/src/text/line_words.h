// Reading the lines of the files an engineer writes by hand (facility files
// and scripts): words, quoted texts and comments; their numbers are read by
// kit/numbers.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// A word of a line, and whether it stood between double quotes (so that a
// verb can tell the word null from the text "null").
struct Word {
    std::string text;
    bool quoted = false;
};

struct LineWords {
    std::vector<Word> words;
    std::string error;  // empty when the line was read
    // The first word of the comment that ends the line, '#' and all ("#ff0000");
    // empty when there is none.
    std::string commentWord;

    // The words' texts, in order.
    std::vector<std::string> texts() const;
};

// Splits a line into words. Words stand between spaces, tabs or carriage
// returns; a text between double quotes is one word, spaces and all, and may
// be empty (""), with the escapes of a quoted TEXT (readText below). A '#'
// that begins a word outside quotes starts a comment that runs to the end of
// the line. A double quote cannot stand inside a plain word, a quoted text
// must end its word, and a line may hold any number of words.
LineWords splitLine(std::string_view line);

// `text` written as a word that splitLine gives back exactly: as it is where
// that reads back the same, else quoted with escapes.
std::string writtenWord(std::string_view text);

// A TEXT argument of a script line, read from the rest of the line after the
// words before it. A plain text runs to the end of the line, or to a '#' that
// begins a word (a comment, by the same rule as splitLine), without the blanks
// at either end. A text that begins with a double quote runs to the closing
// quote and is exactly what stands between, where \" stands for a double
// quote, \\ for a backslash and \xNN for the byte of hex value NN (any other
// backslash is itself); only blanks or a comment may follow the closing
// quote. So a text that holds " #", blanks at either end or control bytes is
// written quoted.
struct LineText {
    std::string text;
    bool present = false;       // a text was given: plain and not empty, or quoted
    bool cutAtComment = false;  // a plain text that a comment cut short
    std::string error;          // empty when the text was read
};
LineText readText(std::string_view rest);

// `text` written as a TEXT argument that readText gives back exactly: as it
// is where that reads back the same, else quoted with escapes.
std::string writtenText(std::string_view text);

// For a line short of words or of a text: when a comment cut it, says that
// the '#' starts one and how to quote `value` (the comment's first word, or
// the text from the '#') to give it as a value; else empty. It begins with a
// blank, to follow a message.
std::string commentHint(std::string_view value);

// `line` without the UTF-8 byte-order mark that an editor may put at the
// start of a file.
std::string_view withoutByteOrderMark(std::string_view line);

// `text` without the spaces, tabs and carriage returns at either end.
std::string_view trimmed(std::string_view text);

}  // namespace vorn::panelhost
