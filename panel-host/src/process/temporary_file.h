// A file of the temporary folder, removed when this goes: an empty one for a
// child process to report to, or one that holds a text a child reads.
#pragma once

#include <string>

namespace vorn::panelhost {

class TemporaryFile {
  public:
    TemporaryFile();
    explicit TemporaryFile(const std::string& text);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Empty when no file could be made.
    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
};

}  // namespace vorn::panelhost
