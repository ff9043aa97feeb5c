// An empty file of the temporary folder for a child process to report to,
// removed when this goes.
#pragma once

#include <string>

namespace vorn::panelhost {

class TemporaryFile {
  public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Empty when no file could be made.
    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
};

}  // namespace vorn::panelhost
