// What the headers of a module loaded in this process say about it, read
// from the image as the loader mapped it: its exports, its imports with the
// names imported, its sections, its load-configuration table. For the check
// programs of the clang-cl build, which have no containers: each list is
// walked with a function called for every entry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace vorn::check {

class MappedImage {
  public:
    explicit MappedImage(HMODULE module) : base_(reinterpret_cast<const unsigned char*>(module)) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
        headers_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base_ + dos->e_lfanew);
    }

    const IMAGE_NT_HEADERS32& headers() const { return *headers_; }
    const unsigned char* at(DWORD rva) const { return base_ + rva; }

    // The data directory `entry`: its address, or 0 when there is none.
    const IMAGE_DATA_DIRECTORY& directory(int entry) const {
        static const IMAGE_DATA_DIRECTORY none = {0, 0};
        return static_cast<DWORD>(entry) < headers_->OptionalHeader.NumberOfRvaAndSizes
                   ? headers_->OptionalHeader.DataDirectory[entry]
                   : none;
    }

    // visit(name) for each named export; the number of exported functions.
    template <class Visit>
    DWORD forEachExport(Visit visit) const {
        const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (table.VirtualAddress == 0) {
            return 0;
        }
        const auto* exports =
            reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(table.VirtualAddress));
        const auto* names = reinterpret_cast<const DWORD*>(at(exports->AddressOfNames));
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            visit(reinterpret_cast<const char*>(at(names[i])));
        }
        const auto* functions = reinterpret_cast<const DWORD*>(at(exports->AddressOfFunctions));
        DWORD count = 0;
        for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
            count += functions[i] != 0 ? 1 : 0;  // unused ordinals hold 0
        }
        return count;
    }

    // visit(module, name) for each name imported, name null for an import
    // by ordinal; visit(module, null) once as well for a module of no names.
    template <class Visit>
    void forEachImport(Visit visit) const {
        const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (table.VirtualAddress == 0) {
            return;
        }
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(table.VirtualAddress));
             entry->Name != 0; ++entry) {
            const char* module = reinterpret_cast<const char*>(at(entry->Name));
            const DWORD lookup =
                entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
            const auto* thunk = reinterpret_cast<const DWORD*>(at(lookup));
            if (*thunk == 0) {
                visit(module, static_cast<const char*>(nullptr));
            }
            for (; *thunk != 0; ++thunk) {
                const bool byOrdinal = (*thunk & IMAGE_ORDINAL_FLAG32) != 0;
                // The entry is the RVA of a 2-byte hint and the name.
                visit(module, byOrdinal ? static_cast<const char*>(nullptr)
                                        : reinterpret_cast<const char*>(at(*thunk + 2)));
            }
        }
    }

    // visit(section header) for each section.
    template <class Visit>
    void forEachSection(Visit visit) const {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers_);
        for (WORD i = 0; i < headers_->FileHeader.NumberOfSections; ++i, ++section) {
            visit(*section);
        }
    }

    // Whether `rva` lies in a section of code.
    bool inCode(DWORD rva) const {
        bool found = false;
        forEachSection([&](const IMAGE_SECTION_HEADER& section) {
            if ((section.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0 &&
                rva >= section.VirtualAddress &&
                rva - section.VirtualAddress < section.Misc.VirtualSize) {
                found = true;
            }
        });
        return found;
    }

    // The load-configuration table, or null.
    const IMAGE_LOAD_CONFIG_DIRECTORY32* loadConfiguration() const {
        const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
        return table.VirtualAddress == 0 ? nullptr
                                         : reinterpret_cast<const IMAGE_LOAD_CONFIG_DIRECTORY32*>(
                                               at(table.VirtualAddress));
    }

    bool contains(const void* address) const {
        const auto* byte = static_cast<const unsigned char*>(address);
        return byte >= base_ && byte < base_ + headers_->OptionalHeader.SizeOfImage;
    }
    DWORD rvaOf(const void* address) const {
        return static_cast<DWORD>(static_cast<const unsigned char*>(address) - base_);
    }

  private:
    const unsigned char* base_;
    const IMAGE_NT_HEADERS32* headers_;
};

}  // namespace vorn::check
