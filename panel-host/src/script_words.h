// Texts of any bytes as words of a script line, for the lines that the event
// log writes and the verbs that replay it: a text of plain characters stands
// as it is; any other between double quotes, with \" for a quote, \\ for a
// backslash and \xNN for a control byte or a byte above 126.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// `text` as one word that readScriptWords() gives back unchanged.
std::string scriptWord(std::string_view text);

struct ScriptWord {
    std::string text;
    bool quoted = false;  // written between double quotes
};

// The words of `line`: blanks separate them, and a '#' that begins a word
// outside quotes starts a comment. False, with `error` set, when a quoted
// word is not closed, holds an unknown escape or runs into the next word.
bool readScriptWords(std::string_view line, std::vector<ScriptWord>& words, std::string& error);

}  // namespace vorn::panelhost
