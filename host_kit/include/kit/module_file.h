// What the file of a program module says of itself, read from its bytes
// without loading it: its format, and for a Windows module the names it
// imports from each DLL. Every offset in the file is checked against the
// file before it is followed, so a truncated or crafted file gives what
// could be read and no more.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// The most bytes of a module file that are read; a longer file is read as
// far as this.
inline constexpr std::size_t kMostModuleFileBytes = 256u << 20;
// The most imported modules and names that are read from one file.
inline constexpr std::size_t kMostImportedModules = 1024;
inline constexpr std::size_t kMostImportedNames = 65536;

ModuleFile readModuleFile(const std::string& path);
// The same from the bytes of a file.
ModuleFile readModuleBytes(const std::vector<unsigned char>& bytes);

}  // namespace vorn::kit
