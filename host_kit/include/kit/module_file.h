// What the file of a program module says of itself, read from its bytes
// without loading it: its format, and for a Windows module the names it
// imports from each DLL. Its header is read first, and only a regular file
// of at most kMostModuleFileBytes whose header is a Windows module's is read
// whole. Every offset in the file is checked against the file before it is
// followed, so a truncated or crafted file gives what could be read and no
// more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/regular_file.h"

namespace vorn::kit {

struct ModuleFile {
    enum class Format {
        unreadable,  // no such file, or it cannot be read
        unknown,     // neither of the two below
        windows,     // a PE image (32 or 64 bits)
        elf,         // an ELF object
    };
    struct Import {
        std::string module;              // the DLL, as the import table names it
        std::vector<std::string> names;  // the names imported from it (not those by ordinal)
    };

    Format format = Format::unreadable;
    std::vector<Import> imports;
};

// The most bytes of a module file: a larger file is no panel library.
inline constexpr std::uint64_t kMostModuleFileBytes = std::uint64_t{256} << 20;
// The most imported modules and names that are read from one file.
inline constexpr std::size_t kMostImportedModules = 1024;
inline constexpr std::size_t kMostImportedNames = 65536;

// What the first bytes of the file at `path` show, read without reading the
// file whole: its format (ELF by its magic number, Windows by its "MZ" and
// "PE" signatures), what the path names, and why it is no panel library, in
// words that follow its path ("is a FIFO, not a panel library", "is not a
// panel library: ..."), empty for a file that is one by its header.
struct ModuleHeader {
    ModuleFile::Format format = ModuleFile::Format::unreadable;
    FileKind kind = FileKind::missing;
    std::string problem;
};
ModuleHeader readModuleHeader(const std::string& path);

ModuleFile readModuleFile(const std::string& path);
// The same from the bytes of a file.
ModuleFile readModuleBytes(const std::vector<unsigned char>& bytes);

}  // namespace vorn::kit
