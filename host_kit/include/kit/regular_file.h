// A file opened for reading only when it is a regular file. What is not one
// (a folder, a FIFO, a device such as /dev/zero, a socket) is refused by what
// its path names, before anything opens it, waits on it or reads it, so that
// a FIFO without a writer or a device without an end never holds a reader;
// the file opened is checked again, so that one put in its place meanwhile
// is refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::kit {

enum class FileKind {
    missing,  // nothing is there (or its folder cannot be searched)
    regular,
    folder,
    fifo,
    device,
    socket,
    other,
};

// The kind in the words that follow "is" ("a folder", "a FIFO", "a device").
const char* kindWords(FileKind kind) noexcept;
// "is a FIFO, not a facility file": why a file of `kind`, which is not a
// regular one, is not read as a `noun`.
std::string notARegularFile(FileKind kind, const std::string& noun);
// A count of bytes as a person reads it: "4 MiB" for whole mebibytes, else
// "100 bytes".
std::string byteCountText(std::uint64_t bytes);

class RegularFile {
  public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Open for reading: a regular file that could be opened.
    bool isOpen() const noexcept { return descriptor_ >= 0; }
    // What the path named; regular for a regular file that could not be
    // opened too.
    FileKind kind() const noexcept { return kind_; }
    // Its size when it was opened.
    std::uint64_t size() const noexcept { return size_; }
    // Reads up to `room` bytes into `into`: the count read, 0 at the end of
    // the file or on an error of the system's (then failed()).
    std::size_t read(char* into, std::size_t room);
    bool failed() const noexcept { return failed_; }

  private:
    int descriptor_ = -1;
    FileKind kind_ = FileKind::missing;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace vorn::kit
