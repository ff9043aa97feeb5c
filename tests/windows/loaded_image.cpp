/*
 * Reads the PE headers of a module where it is mapped in memory and returns its exports, imported
 * modules and sections as lists. The constructor checks the signatures and finds the NT headers,
 * and the other methods use that pointer without testing it again. Exports and imports are found
 * through directory(), where a zero address means no table and adds nothing to the result. Tables
 * hold offsets from the base, which at() turns into addresses, so the addresses returned are good
 * only while the module stays loaded.
 */
#include "loaded_image.h"

#include <stdexcept>

namespace vorn::test {

static_assert(sizeof(void*) == 4, "the Windows build is 32-bit, as the host");

LoadedImage::LoadedImage(HMODULE module)
    : base_(reinterpret_cast<const unsigned char*>(module)), headers_(nullptr) {
    if (module == nullptr) {
        throw std::invalid_argument("no module");
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
    // e_lfanew means something only in a real DOS header, so the signature is checked before the
    // offset is followed.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        throw std::runtime_error("module has no DOS header");
    }
    headers_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(at(static_cast<DWORD>(dos->e_lfanew)));
    // A 64-bit image has a longer optional header, so its directories would be read at wrong
    // offsets through the 32-bit struct.
    if (headers_->Signature != IMAGE_NT_SIGNATURE ||
        headers_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        throw std::runtime_error("module is not a 32-bit PE image");
    }
}

const IMAGE_DATA_DIRECTORY& LoadedImage::directory(int entry) const {
    static const IMAGE_DATA_DIRECTORY none = {0, 0};
    // The cast turns a negative entry into a very large number, so one comparison refuses both
    // ends of the range.
    if (static_cast<DWORD>(entry) >= headers_->OptionalHeader.NumberOfRvaAndSizes) {
        return none;
    }
    return headers_->OptionalHeader.DataDirectory[entry];
}

std::vector<LoadedImage::Export> LoadedImage::namedExports() const {
    std::vector<Export> exports;
    const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (table.VirtualAddress == 0) {
        return exports;
    }
    const auto* dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(table.VirtualAddress));
    const auto* names = reinterpret_cast<const DWORD*>(at(dir->AddressOfNames));
    const auto* ordinals = reinterpret_cast<const WORD*>(at(dir->AddressOfNameOrdinals));
    const auto* functions = reinterpret_cast<const DWORD*>(at(dir->AddressOfFunctions));
    for (DWORD i = 0; i < dir->NumberOfNames; ++i) {
        // names and ordinals run in parallel, and ordinals[i] is already an index into functions,
        // without the ordinal base: a 2 there means functions[2].
        exports.push_back(
            Export{reinterpret_cast<const char*>(at(names[i])), at(functions[ordinals[i]])});
    }
    return exports;
}

std::size_t LoadedImage::exportedFunctionCount() const {
    const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (table.VirtualAddress == 0) {
        return 0;
    }
    const auto* dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(table.VirtualAddress));
    const auto* functions = reinterpret_cast<const DWORD*>(at(dir->AddressOfFunctions));
    std::size_t count = 0;
    // The table spans the whole range of ordinals. Exports at 1 and 5 only, with base 1, make five
    // slots and a count of 2.
    for (DWORD i = 0; i < dir->NumberOfFunctions; ++i) {
        // Unused ordinals in the range hold 0.
        count += functions[i] != 0 ? 1 : 0;
    }
    return count;
}

std::vector<std::string> LoadedImage::importedModules() const {
    std::vector<std::string> modules;
    const IMAGE_DATA_DIRECTORY& table = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (table.VirtualAddress != 0) {
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(table.VirtualAddress));
             entry->Name != 0; ++entry) {
            modules.emplace_back(reinterpret_cast<const char*>(at(entry->Name)));
        }
    }
    // Delay-loaded modules have a table of their own and follow the ordinary ones, so a module in
    // both is listed twice.
    const IMAGE_DATA_DIRECTORY& delayed = directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
    if (delayed.VirtualAddress != 0) {
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(at(delayed.VirtualAddress));
             entry->DllNameRVA != 0; ++entry) {
            modules.emplace_back(reinterpret_cast<const char*>(at(entry->DllNameRVA)));
        }
    }
    return modules;
}

std::vector<LoadedImage::Section> LoadedImage::sections() const {
    std::vector<Section> sections;
    const IMAGE_SECTION_HEADER* header = IMAGE_FIRST_SECTION(headers_);
    for (WORD i = 0; i < headers_->FileHeader.NumberOfSections; ++i, ++header) {
        // The name field is 8 bytes, NUL-padded but not NUL-terminated when
        // the name fills it.
        const auto* name = reinterpret_cast<const char*>(header->Name);
        std::size_t length = 0;
        while (length < IMAGE_SIZEOF_SHORT_NAME && name[length] != '\0') {
            ++length;
        }
        sections.push_back(Section{std::string(name, length), at(header->VirtualAddress),
                                   header->Misc.VirtualSize, header->Characteristics});
    }
    return sections;
}

}  // namespace vorn::test
