// The files panel-host writes for its user (validate's replays, run's
// record): each made new under a temporary name in its own folder (created
// exclusively, never through a link), written whole and synced, then moved
// into place. Whatever stood at the path, a link too, is replaced, never
// followed, so that no write reaches another file; a write that fails leaves
// nothing behind, neither the temporary file nor a part of the file, and
// says what failed.
#pragma once

#include <string>
#include <string_view>

namespace vorn::panelhost {

// Whether a new file can take `path`, as far as can be told before it is
// written: what stands there, and its folder.
struct NewFilePlace {
    enum class Kind {
        free,        // nothing there, a regular file, or a link to one or to nothing
        folder,      // a folder, or a link to one
        notAFile,    // a device, a pipe or a socket, or a link to one
        shutFolder,  // its folder is not there, is no folder, or takes no file
    };
    Kind kind = Kind::free;
    std::string why;  // of a shut folder, the system's words ("No such file or directory")
};
NewFilePlace newFilePlace(const std::string& path);

// Whether a new file for `what` ("the record") can go at `path`; where it
// cannot (a folder, a device, a pipe or a socket, a folder that takes no
// file), the reason is told on standard error.
bool placeTakesNewFile(const std::string& path, const std::string& what);

// Writes `contents` as the file at `path`, as above. Empty when it was
// written; else what failed, in words that follow "cannot write PATH: "
// ("the disk is full", "cannot make a file in FOLDER: Permission denied").
std::string writeNewFile(const std::string& path, std::string_view contents);

}  // namespace vorn::panelhost
