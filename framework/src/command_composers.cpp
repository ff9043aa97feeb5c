/*
 * Composes the panel-show command from quoted arguments: the panel, the layout file, joined to the
 * folder when there is one, and an optional extra.
 */
#include "command_composers.h"

namespace vorn::commands {

CommandTextOf<kPanelShow> panelShow(const vorn_string& panel, const vorn_string& folder,
                                    const vorn_string& layoutFile, const vorn_string& extra) {
    // Exactly one '/' between folder and file, whatever the folder ends with.
    const bool inFolder = folder.length() > 0;
    // An empty extra adds no argument at all, not an empty quoted one, so the command then ends
    // after the layout file.
    if (extra.length() > 0) {
        return inFolder ? compose<kPanelShow>(quoted(panel), quoted(folder, "/", layoutFile),
                                              quoted(extra))
                        : compose<kPanelShow>(quoted(panel), quoted(layoutFile), quoted(extra));
    }
    return inFolder ? compose<kPanelShow>(quoted(panel), quoted(folder, "/", layoutFile))
                    : compose<kPanelShow>(quoted(panel), quoted(layoutFile));
}

}  // namespace vorn::commands
