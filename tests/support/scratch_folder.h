// A folder of a test's own in the temporary folder, removed with everything
// in it when the test ends; and the files a test makes in it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace vorn::test {

class ScratchFolder {
  public:
    ScratchFolder() : path_(freshPath()) { std::filesystem::create_directories(path_); }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of `name` in the folder.
    std::string path(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` into the file `name`; gives its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // A file `name` of `size` bytes that begins with `start` and holds
    // zeros after it, made without writing them where the file system allows.
    std::string sized(const std::string& name, const std::string& start,
                      std::uintmax_t size) const {
        const std::string file = write(name, start);
        std::filesystem::resize_file(file, size);
        return file;
    }

  private:
    static std::filesystem::path freshPath() {
        static std::atomic<unsigned> made{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::filesystem::temp_directory_path() /
               ("vorn-test-" + std::to_string(stamp) + "-" + std::to_string(made++));
    }

    std::filesystem::path path_;
};

}  // namespace vorn::test
