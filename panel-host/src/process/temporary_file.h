// A file of the temporary folder, removed when this goes: an empty one that
// a child process writes into (memcheck's account of its errors), or one
// that holds a text a child reads (memcheck's suppressions).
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
