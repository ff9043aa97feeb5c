// The page a browser is shown where the server refuses it a page (a wrong
// key in the address, another Host): an HTML page that says why and what to
// do, in place of the JSON that the page's own requests get. Every text in
// it is escaped for HTML, the reason with the Host it names too.
#pragma once

#include <string>
#include <string_view>

namespace vorn::panelhost {

// `text` as HTML text: '&', '<', '>', '"' and '\'' as their references.
std::string htmlText(std::string_view text);

// The page of a refusal for `reason`, on the server of `address`
// (http://HOST:PORT).
std::string refusedPage(std::string_view reason, std::string_view address);

}  // namespace vorn::panelhost
