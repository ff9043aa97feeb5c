/*
 * Creates a uniquely named file at construction and removes it by its path at destruction. An
 * empty path_ is the one sign of failure. The text constructor also clears it when the text could
 * not be written in full.
 */
#include "process/temporary_file.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn::panelhost {

TemporaryFile::TemporaryFile() {
#if defined(_WIN32)
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) != 0 && GetTempFileNameA(folder, "ph", 0, path) != 0) {
        path_ = path;
    }
#else
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/panel-host-child-XXXXXX";
    // Replaces the X's in place and creates the file, so pattern then holds the real name.
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        close(fd);
        path_ = pattern;
    }
#endif
}

TemporaryFile::TemporaryFile(const std::string& text) : TemporaryFile() {
    std::FILE* file = path_.empty() ? nullptr : std::fopen(path_.c_str(), "wb");
    bool written = false;
    if (file != nullptr) {
        written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose stands first so that it runs even after a short write.
        written = std::fclose(file) == 0 && written;
    }
    if (!written && !path_.empty()) {
        std::remove(path_.c_str());
        path_.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        std::remove(path_.c_str());
    }
}

}  // namespace vorn::panelhost
