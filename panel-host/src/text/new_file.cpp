/*
 * Writes a file so that its path holds either the old content or the whole new one. newFilePlace
 * judges what stands at the path, then its folder; placeTakesNewFile prints that answer, while
 * writeNewFile uses it only to refuse folders and special files. The writing then runs in a fixed
 * order: open a temporary file exclusively, write, sync, close, move. The helpers for these steps
 * come in a Windows and a POSIX form, and report failure as an errno value or as words, with 0 or
 * an empty string for success.
 */
#include "text/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

#if defined(_WIN32)
constexpr char kSeparators[] = "/\\";
#else
constexpr char kSeparators[] = "/";
#endif

// The folder part of a path: "out/a.txt" gives "out", a bare "a.txt" gives ".", and "/a.txt" keeps
// its separator to give "/", since an empty string would name no folder.
std::string folderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(kSeparators);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string nameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// An error of the system, in words; the one that most often ends a write
// in plain ones.
std::string errorWords(int error) {
    if (error == ENOSPC) {
        return "the disk is full";
    }
#if defined(EDQUOT)
    if (error == EDQUOT) {
        return "the disk quota is used up";
    }
#endif
    return std::strerror(error);
}

// What keeps a file from being made in `folder`, in the system's words;
// empty when nothing does.
std::string whyShut(const std::string& folder) {
    struct stat status = {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::strerror(ENOTDIR);
    }
#if !defined(_WIN32)
    // Making an entry in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
#endif
    return {};
}

// What a path that stands names, a link followed.
NewFilePlace::Kind kindOfTarget(const std::string& path) {
    // Unlike the lstat in the POSIX standsThere, stat looks through a link, so a link to a folder
    // or a device is judged by what it leads to.
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        return NewFilePlace::Kind::free;  // a link to nothing
    }
    if (S_ISDIR(status.st_mode)) {
        return NewFilePlace::Kind::folder;
    }
    return S_ISREG(status.st_mode) ? NewFilePlace::Kind::free : NewFilePlace::Kind::notAFile;
}

#if defined(_WIN32)
bool standsThere(const std::string& path) {
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0;
}

int openExclusive(const std::string& path) {
    // Binary mode keeps the bytes as given, with no newline translation. With _O_EXCL a name
    // already taken fails with EEXIST, which writeNewFile answers with another name.
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int writeSome(int descriptor, const char* bytes, std::size_t size) {
    // The size is capped at 0x40000000 so that the count fits the int that _write returns;
    // writeAll loops for the rest.
    return _write(descriptor, bytes, static_cast<unsigned>(size < 0x40000000 ? size : 0x40000000));
}

int syncAndClose(int descriptor) {
    const int synced = _commit(descriptor);
    // The error is saved before _close, which may overwrite errno. The descriptor is closed even
    // when the sync failed.
    const int error = synced != 0 ? errno : 0;
    if (_close(descriptor) != 0 && error == 0) {
        return errno;
    }
    return error;
}

// Moves `from` over `to`; an error of the system's, 0 when it moved.
std::string moveIntoPlace(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return {};
    }
    // This call reports through GetLastError, not errno, so strerror has no words for it.
    return "Windows error " + std::to_string(GetLastError());
}
#else
bool standsThere(const std::string& path) {
    struct stat status = {};
    // lstat sees the link itself, so a link to nothing still counts as standing there.
    return ::lstat(path.c_str(), &status) == 0;
}

int openExclusive(const std::string& path) {
    // O_EXCL makes the call fail on any existing name, a link included. The mode 0666 is narrowed
    // by the process's umask.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

long writeSome(int descriptor, const char* bytes, std::size_t size) {
    long written = 0;
    // A signal that arrives before any byte is written is no failure; the same write is tried
    // again.
    do {
        written = static_cast<long>(::write(descriptor, bytes, size));
    } while (written < 0 && errno == EINTR);
    return written;
}

int syncAndClose(int descriptor) {
    int error = 0;
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        error = errno;  // EINVAL: a file system that keeps nothing to sync
    }
    // An interrupted close is neither reported nor retried: on Linux the descriptor is already
    // released, and its number may have been given out again.
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

std::string moveIntoPlace(const std::string& from, const std::string& to) {
    // rename replaces a link at the target rather than what it points to. Both names lie in one
    // folder, as a rename cannot cross file systems.
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    return std::strerror(errno);
}
#endif

// A temporary name for the new file, beside where it goes.
std::string temporaryName(const std::string& path, std::random_device& random) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // For "out/a.txt" and the random value 0xbeef this gives "out/.a.txt.0000beef.new".
    return folderOf(path) + "/." + nameOf(path) + "." + suffix + ".new";
}

// Writes all of `contents`; an error of the system's, 0 when all is written.
int writeAll(int descriptor, std::string_view contents) {
    const char* bytes = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const auto written = writeSome(descriptor, bytes, left);
        // A write may take only part of the bytes, hence the loop. Zero bytes taken sets no errno
        // and could repeat forever, so it is told as EIO.
        if (written <= 0) {
            return written == 0 ? EIO : errno;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

NewFilePlace newFilePlace(const std::string& path) {
    if (standsThere(path)) {
        const NewFilePlace::Kind kind = kindOfTarget(path);
        if (kind != NewFilePlace::Kind::free) {
            return NewFilePlace{kind, {}};
        }
    }
    // Even where a regular file stands already its folder is checked, because replacing it takes a
    // new entry there.
    std::string why = whyShut(folderOf(path));
    return why.empty() ? NewFilePlace{}
                       : NewFilePlace{NewFilePlace::Kind::shutFolder, std::move(why)};
}

std::string writeNewFile(const std::string& path, std::string_view contents) {
    switch (newFilePlace(path).kind) {
        case NewFilePlace::Kind::folder:
            return "it is a folder";
        case NewFilePlace::Kind::notAFile:
            return "it is no regular file";
        // A shut folder is not refused here: the attempt to open the temporary file fails by
        // itself and gives the system's current reason.
        case NewFilePlace::Kind::shutFolder:
        case NewFilePlace::Kind::free:
            break;
    }
    std::random_device random;
    std::string made;
    int descriptor = -1;
    for (int tries = 0; tries < 100 && descriptor < 0; ++tries) {
        made = temporaryName(path, random);
        descriptor = openExclusive(made);
        // Only a name already taken is worth another try, up to 100 in all; any other error would
        // meet the next name too.
        if (descriptor < 0 && errno != EEXIST) {
            return "cannot make a file in " + folderOf(path) + ": " + errorWords(errno);
        }
    }
    if (descriptor < 0) {
        return "cannot make a file of a name of its own in " + folderOf(path);
    }
    int error = writeAll(descriptor, contents);
    const int closed = syncAndClose(descriptor);
    // The first failure is the one told. A failed sync or close counts like a failed write, since
    // the bytes may not have reached the disk.
    error = error != 0 ? error : closed;
    if (error != 0) {
        // Up to here only the temporary file was touched, so removing it leaves whatever stood at
        // the path as it was.
        std::remove(made.c_str());
        return errorWords(error);
    }
    const std::string moved = moveIntoPlace(made, path);
    if (!moved.empty()) {
        std::remove(made.c_str());
        return "cannot move it into place: " + moved;
    }
    return {};
}

bool placeTakesNewFile(const std::string& path, const std::string& what) {
    const NewFilePlace place = newFilePlace(path);
    switch (place.kind) {
        case NewFilePlace::Kind::free:
            return true;
        case NewFilePlace::Kind::folder:
            std::fprintf(stderr, "panel-host: %s: is a folder, not a file for %s\n", path.c_str(),
                         what.c_str());
            break;
        case NewFilePlace::Kind::notAFile:
            std::fprintf(stderr,
                         "panel-host: %s: is a device, a pipe or a socket, not a file for %s\n",
                         path.c_str(), what.c_str());
            break;
        case NewFilePlace::Kind::shutFolder:
            // Only this kind carries words in why; the others are told by fixed text.
            std::fprintf(stderr, "panel-host: %s: cannot write %s: %s\n", path.c_str(),
                         what.c_str(), place.why.c_str());
            break;
    }
    return false;
}

}  // namespace vorn::panelhost
