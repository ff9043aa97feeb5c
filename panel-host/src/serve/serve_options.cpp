/*
 * Builds the one option table of serve and works out where the session's script is played from and
 * what a page calls it. The table starts from the rows shared through panelOptions and adds
 * serve's own. The two name functions form a chain: recordName cuts down what recordScriptPath
 * returns, so both fall back to the same default.
 */
#include "serve/serve_options.h"

#include <filesystem>

#include "panel_options.h"

namespace vorn::panelhost {

const OptionTable<ServeOptions>& serveOptionTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const OptionTable<ServeOptions> table = [] {
        OptionTable<ServeOptions> rows = panelOptions<ServeOptions>(LibraryNeeded::always);
        // The page shows the panel on the facility: serve needs one.
        rowNamed(rows, "--facility").required = true;
        // Rows marked forParentOnly concern the page server; the unmarked ones, --record among
        // them, must stay so because the panel's child uses their values.
        rows.insert(
            rows.end(),
            {textOption("--listen", &ServeOptions::listen,
                        "ADDRESS:PORT to serve the page on (default: " +
                            std::string(kDefaultListenAddress) + "; port 0 picks a free one)",
                        "ADDRESS:PORT")
                 .forParentOnly(),
             // The child times the panel, and the parent the child.
             timeoutOption<ServeOptions>("Seconds one event may keep the panel busy before it "
                                         "counts as hung (default: " +
                                         std::to_string(kServeTimeoutSeconds) + "; 0: no limit)"),
             slowOption<ServeOptions>("noted in the trace"),
             flagOption("--no-key", &ServeOptions::withoutKey,
                        "Open the page without the key in its address, so that every user of "
                        "this machine may work the panel (for a machine you alone use)")
                 .forParentOnly(),
             // The child names it in the record's first lines; the parent
             // writes it.
             textOption("--record", &ServeOptions::recordPath,
                        "Write the page's session as a script that run plays back, as the "
                        "panel's process ends (the page's \"Save as script\" gives the same)",
                        "FILE")});
        return rows;
    }();
    return table;
}

std::string recordScriptPath(const ServeOptions& options) {
    return options.recordPath.empty() ? std::string(kDefaultRecordName) : options.recordPath;
}

std::string recordName(const ServeOptions& options) {
    // Drops the directories: "out/day.script" gives "day.script".
    const std::string name = std::filesystem::path(recordScriptPath(options)).filename().string();
    // A path that ends in a slash, such as "out/", has no file name.
    return name.empty() ? std::string(kDefaultRecordName) : name;
}

}  // namespace vorn::panelhost
