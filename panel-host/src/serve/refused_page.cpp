/*
 * Fills the marks of an HTML template, in a copy made for each call, with text escaped beforehand.
 */
#include "serve/refused_page.h"

#include "serve/page_assets.h"

namespace vorn::panelhost {

namespace {

// Replaces the first occurrence only, and leaves a page without the mark as it is.
void replaceMark(std::string& page, std::string_view mark, const std::string& text) {
    const std::size_t at = page.find(mark);
    if (at != std::string::npos) {
        page.replace(at, mark.size(), text);
    }
}

}  // namespace

std::string htmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the source characters, so the '&' of a reference just written is not escaped
    // again: "<" becomes "&lt;", not "&amp;lt;".
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string refusedPage(std::string_view reason, std::string_view address) {
    std::string page(refusedHtml());
    // The address first: the reason may name anything, a mark too.
    replaceMark(page, "@ADDRESS@", htmlText(address));
    replaceMark(page, "@REASON@", htmlText(reason));
    return page;
}

}  // namespace vorn::panelhost
