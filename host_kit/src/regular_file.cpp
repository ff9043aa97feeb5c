#include "kit/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorn::kit {

namespace {

#if defined(_WIN32)
using Status = struct _stat64;
// The C runtime's stat finds no folder named with a separator at its end
// (C:\panels\ as a user may type it), so the separators go, but for a
// drive's root (C:\).
int statusOf(const std::string& path, Status& status) {
    std::string named = path;
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    while (named.size() > 1 && isSeparator(named.back()) &&
           !(named.size() == 3 && named[1] == ':')) {
        named.pop_back();
    }
    return _stat64(named.c_str(), &status);
}
int statusOf(int descriptor, Status& status) {
    return _fstat64(descriptor, &status);
}
int openForReading(const std::string& path) {
    return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}
int readSome(int descriptor, char* into, std::size_t room) {
    return _read(descriptor, into, static_cast<unsigned>(room < INT_MAX ? room : INT_MAX));
}
void closeFile(int descriptor) {
    _close(descriptor);
}
#else
using Status = struct stat;
int statusOf(const std::string& path, Status& status) {
    return stat(path.c_str(), &status);
}
int statusOf(int descriptor, Status& status) {
    return fstat(descriptor, &status);
}
// Without blocking: a FIFO put in the file's place after its check would
// otherwise wait here for a writer.
int openForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
long readSome(int descriptor, char* into, std::size_t room) {
    return static_cast<long>(::read(descriptor, into, room));
}
void closeFile(int descriptor) {
    close(descriptor);
}
#endif

FileKind kindOf(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return FileKind::regular;
        case S_IFDIR:
            return FileKind::folder;
        case S_IFCHR:
            return FileKind::device;
#if defined(S_IFIFO)
        case S_IFIFO:
            return FileKind::fifo;
#endif
#if defined(S_IFBLK)
        case S_IFBLK:
            return FileKind::device;
#endif
#if defined(S_IFSOCK)
        case S_IFSOCK:
            return FileKind::socket;
#endif
        default:
            return FileKind::other;
    }
}

}  // namespace

const char* kindWords(FileKind kind) noexcept {
    switch (kind) {
        case FileKind::missing:
            return "not there";
        case FileKind::regular:
            return "a regular file";
        case FileKind::folder:
            return "a folder";
        case FileKind::fifo:
            return "a FIFO";
        case FileKind::device:
            return "a device";
        case FileKind::socket:
            return "a socket";
        case FileKind::other:
            break;
    }
    return "not a regular file";
}

std::string notARegularFile(FileKind kind, const std::string& noun) {
    return std::string("is ") + kindWords(kind) + ", not a " + noun;
}

std::string byteCountText(std::uint64_t bytes) {
    constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
    if (bytes >= kMebibyte && bytes % kMebibyte == 0) {
        return std::to_string(bytes / kMebibyte) + " MiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

RegularFile::RegularFile(const std::string& path) {
    Status status{};
    if (statusOf(path, status) != 0) {
        return;
    }
    kind_ = kindOf(static_cast<unsigned>(status.st_mode));
    if (kind_ != FileKind::regular) {
        return;
    }
    descriptor_ = openForReading(path);
    if (descriptor_ < 0) {
        return;
    }
    if (statusOf(descriptor_, status) != 0) {
        kind_ = FileKind::missing;
    } else {
        kind_ = kindOf(static_cast<unsigned>(status.st_mode));
    }
    if (kind_ != FileKind::regular) {
        closeFile(descriptor_);
        descriptor_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) {
        closeFile(descriptor_);
    }
}

std::size_t RegularFile::read(char* into, std::size_t room) {
    if (descriptor_ < 0 || failed_) {
        return 0;
    }
    for (;;) {
        const auto got = readSome(descriptor_, into, room);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            failed_ = true;
            return 0;
        }
    }
}

}  // namespace vorn::kit
