// What the headers of a module loaded in this process say about it: its
// export table, the modules it imports and its sections, read from the
// mapped image as the Windows loader laid it out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vorn::test {

class LoadedImage {
  public:
    // `module` must stay loaded while the object is used.
    explicit LoadedImage(HMODULE module);

    struct Export {
        std::string name;
        const void* address;
    };
    // The named exports, in the table's order.
    std::vector<Export> namedExports() const;
    // Every exported function, named or by ordinal only.
    std::size_t exportedFunctionCount() const;

    // The file names of the modules it imports, as written in its import
    // table.
    std::vector<std::string> importedModules() const;

    struct Section {
        std::string name;
        const unsigned char* begin;
        std::size_t size;
        DWORD characteristics;
    };
    std::vector<Section> sections() const;

  private:
    const unsigned char* at(DWORD rva) const { return base_ + rva; }
    const IMAGE_DATA_DIRECTORY& directory(int entry) const;

    const unsigned char* base_;
    const IMAGE_NT_HEADERS32* headers_;
};

}  // namespace vorn::test
