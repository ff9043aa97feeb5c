/*
 * Builds the valgrind command that runs a check's child and reads back the XML account valgrind
 * leaves. The launcher names the account's file as the XML output; once the child has ended, that
 * file is loaded whole and its first error cut out. The reading is a plain search for exact tags,
 * with no XML parser: blocks are sliced out first, then single values taken from them. The slices
 * are views into the loaded text, so that text must outlive them.
 */
#include "validate/memcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "exit_codes.h"
#include "process/valgrind_requests.h"

namespace vorn::panelhost {

namespace {

// The text of the first element `tag` in `text`, its entities read; empty
// where there is none.
std::string elementText(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    // A start tag without its end tag gives a length of 0, so a value cut off midway reads as
    // empty.
    const std::string_view raw = text.substr(from, end == std::string_view::npos ? 0 : end - from);
    constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string read;
    // One pass, so that what an entity yields is not read again: "&amp;lt;" gives '&' and moves on
    // by 5, then "lt;" is copied as it stands, which leaves "&lt;" and not "<".
    for (std::size_t at = 0; at < raw.size();) {
        bool entity = false;
        for (const auto& [name, c] : kEntities) {
            if (raw.substr(at, name.size()) == name) {
                read += c;
                at += name.size();
                entity = true;
                break;
            }
        }
        if (!entity) {
            read += raw[at++];
        }
    }
    return read;
}

// The parts of `text` between each <tag> and its </tag>.
std::vector<std::string_view> elements(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    std::vector<std::string_view> found;
    for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at)) {
        const std::size_t end = text.find(close, at);
        // A block the account broke off in is dropped; the whole ones before it are kept.
        if (end == std::string_view::npos) {
            break;
        }
        // For "<ip>0x1</ip>" at 0, the start tag is 4 long and the end tag is found at 7, so 7 - 0
        // - 4 = 3 characters are taken.
        found.push_back(text.substr(at + open.size(), end - at - open.size()));
        at = end + close.size();
    }
    return found;
}

// A frame as memcheck's text shows it: "0x4849C2D: f() (file.cpp:12)".
std::string frameText(std::string_view frame) {
    std::string text = elementText(frame, "ip") + ": ";
    const std::string function = elementText(frame, "fn");
    text += function.empty() ? "???" : function;
    const std::string file = elementText(frame, "file");
    if (!file.empty()) {
        text += " (" + file + ":" + elementText(frame, "line") + ")";
    } else if (const std::string object = elementText(frame, "obj"); !object.empty()) {
        text += " (in " + object + ")";
    }
    return text;
}

}  // namespace

std::optional<MemcheckError> firstMemcheckError(std::string_view xml) {
    const std::vector<std::string_view> errors = elements(xml, "error");
    if (errors.empty()) {
        return std::nullopt;
    }
    const std::string_view error = errors.front();
    MemcheckError first;
    first.kind = elementText(error, "kind");
    first.what = elementText(error, "what");
    // Some kinds, leaks among them, have no <what>: their message is the <text> within <xwhat>.
    if (first.what.empty()) {
        first.what = elementText(elementText(error, "xwhat"), "text");
    }
    // An error can carry further stacks, such as where a block was allocated; the first one is
    // shown.
    const std::vector<std::string_view> stacks = elements(error, "stack");
    if (!stacks.empty()) {
        for (const std::string_view frame : elements(stacks.front(), "frame")) {
            if (first.frames.size() == kMemcheckFramesShown) {
                break;
            }
            first.frames.push_back((first.frames.empty() ? "at " : "by ") + frameText(frame));
        }
    }
    return first;
}

bool memcheckAvailable() {
#if defined(_WIN32)
    std::fprintf(stderr, "panel-host: --memcheck needs valgrind, which Windows does not have\n");
    return false;
#else
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "" : path;
    for (std::size_t start = 0; start <= folders.size();) {
        // The last folder has no ':' after it, so the end is held to the length. For "/bin:/usr"
        // the ends are 4 and 9, and the next start, 10, ends the loop. An empty entry is passed
        // over.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string file = folders.substr(start, end - start) + "/valgrind";
        if (end > start && std::ifstream(file).good()) {
            return true;
        }
        start = end + 1;
    }
    std::fprintf(stderr,
                 "panel-host: --memcheck needs valgrind, which is not installed (apt-get "
                 "install valgrind)\n");
    return false;
#endif
}

std::vector<std::string> MemcheckRun::launcher() const {
    // Valgrind otherwise passes on the child's own exit code; a code set apart for memcheck's
    // errors lets the two be told apart.
    std::vector<std::string> launcher = {
        "valgrind", "--tool=memcheck", "--quiet",
        "--error-exitcode=" + std::to_string(kExitMemcheckErrors), "--leak-check=full",
        // The allocation functions are panel-host's own, which count the
        // panel's blocks; memcheck sees the malloc beneath them.
        "--soname-synonyms=somalloc=nouserintercepts"};
    // suppressions_ refers to the caller's string, which must outlive this object.
    if (!suppressions_.empty()) {
        launcher.push_back("--suppressions=" + suppressions_);
    }
    if (!account_.path().empty()) {
        launcher.emplace_back("--xml=yes");
        launcher.push_back("--xml-file=" + account_.path());
    }
    return launcher;
}

std::optional<MemcheckError> MemcheckRun::firstError() const {
    // A file that is empty or does not open gives an empty text, and so no error.
    std::ifstream in(account_.path(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return firstMemcheckError(xml);
}

}  // namespace vorn::panelhost
