#include "serve/serve_options.h"

#include "panel_options.h"

namespace vorn::panelhost {

const OptionTable<ServeOptions>& serveOptionTable() {
    static const OptionTable<ServeOptions> table = [] {
        OptionTable<ServeOptions> rows = panelOptions<ServeOptions>(LibraryNeeded::always);
        // The page shows the panel on the facility: serve needs one.
        rowNamed(rows, "--facility").required = true;
        rows.insert(
            rows.end(),
            {textOption("--listen", &ServeOptions::listen,
                        "ADDRESS:PORT to serve the page on (default: " +
                            std::string(kDefaultListenAddress) + "; port 0 picks a free one)",
                        "ADDRESS:PORT")
                 .forParentOnly(),
             timeoutOption<ServeOptions>("Seconds one event may keep the panel busy before it "
                                         "counts as hung (default: " +
                                         std::to_string(kServeTimeoutSeconds) + "; 0: no limit)")
                 .forParentOnly(),
             flagOption("--no-key", &ServeOptions::withoutKey,
                        "Open the page without the key in its address, so that every user of "
                        "this machine may work the panel (for a machine you alone use)")
                 .forParentOnly()});
        return rows;
    }();
    return table;
}

}  // namespace vorn::panelhost
