// The page's files, built into the program from page/ (see
// panel-host/embed_files.cmake), so that the page needs nothing from anywhere
// else.
#pragma once

#include <string_view>

namespace vorn::panelhost {

// index.html, with "@PANEL_TOKEN@" where the server puts the page's token.
std::string_view pageHtml();
std::string_view pageStyle();
std::string_view pageScript();
// The icon of the page, in SVG.
std::string_view pageIcon();
// refused.html, with "@REASON@" and "@ADDRESS@" where the server puts why it
// refuses and its address.
std::string_view refusedHtml();

}  // namespace vorn::panelhost
