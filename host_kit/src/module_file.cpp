#include "kit/module_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vorn::kit {

namespace {

// A PE image as far as the import tables need it: its bytes, and the table
// of sections that maps the addresses inside the image (RVAs) to offsets in
// the file.
class PeImage {
  public:
    explicit PeImage(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // Reads the headers; false when they are not those of a PE image.
    bool readHeaders() {
        const std::optional<std::uint32_t> headers = word(0x3C);
        if (!startsWith(0, "MZ", 2) || !headers || !startsWith(*headers, "PE\0\0", 4)) {
            return false;
        }
        const std::size_t fileHeader = std::size_t{*headers} + 4;
        const std::optional<std::uint16_t> sectionCount = half(fileHeader + 2);
        const std::optional<std::uint16_t> optionalSize = half(fileHeader + 16);
        const std::size_t optional = fileHeader + 20;
        const std::optional<std::uint16_t> magic = half(optional);
        if (!sectionCount || !optionalSize || !magic) {
            return false;
        }
        if (*magic == 0x10B) {
            wide_ = false;
        } else if (*magic == 0x20B) {
            wide_ = true;
        } else {
            return false;
        }
        const std::size_t directoryCountAt = optional + (wide_ ? 108 : 92);
        directories_ = directoryCountAt + 4;
        const std::optional<std::uint32_t> directoryCount = word(directoryCountAt);
        directoryCount_ = directoryCount ? *directoryCount : 0;
        sections_ = optional + *optionalSize;
        sectionCount_ = *sectionCount;
        return true;
    }

    // The RVA of data directory `entry`, or 0 when there is none.
    std::uint32_t directory(std::uint32_t entry) const {
        if (entry >= directoryCount_) {
            return 0;
        }
        const std::optional<std::uint32_t> rva = word(directories_ + 8 * std::size_t{entry});
        return rva ? *rva : 0;
    }

    // The file offset of `rva`, when a section's bytes in the file hold it.
    std::optional<std::size_t> offsetOf(std::uint32_t rva) const {
        for (std::size_t i = 0; i < sectionCount_; ++i) {
            const std::size_t header = sections_ + 40 * i;
            const std::optional<std::uint32_t> address = word(header + 12);
            const std::optional<std::uint32_t> rawSize = word(header + 16);
            const std::optional<std::uint32_t> rawStart = word(header + 20);
            if (!address || !rawSize || !rawStart) {
                return std::nullopt;
            }
            if (rva >= *address && rva - *address < *rawSize) {
                const std::size_t offset = std::size_t{*rawStart} + (rva - *address);
                return offset < bytes_.size() ? std::optional<std::size_t>(offset) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The NUL-terminated text at `rva`; nullopt when it does not end in the
    // file.
    std::optional<std::string> text(std::uint32_t rva) const {
        const std::optional<std::size_t> at = offsetOf(rva);
        if (!at) {
            return std::nullopt;
        }
        for (std::size_t end = *at; end < bytes_.size(); ++end) {
            if (bytes_[end] == 0) {
                return std::string(reinterpret_cast<const char*>(&bytes_[*at]), end - *at);
            }
        }
        return std::nullopt;
    }

    // The names of the import lookup table at `rva` (entries by ordinal
    // are passed over), up to `room` of them.
    std::vector<std::string> lookupNames(std::uint32_t rva, std::size_t room) const {
        std::vector<std::string> names;
        const std::size_t entrySize = wide_ ? 8 : 4;
        std::optional<std::size_t> at = offsetOf(rva);
        for (; at && names.size() < room; *at += entrySize) {
            const std::optional<std::uint32_t> low = word(*at);
            const std::optional<std::uint32_t> high = wide_ ? word(*at + 4) : std::uint32_t{0};
            if (!low || !high || (*low == 0 && *high == 0)) {
                break;
            }
            const bool byOrdinal = wide_ ? (*high & 0x80000000u) != 0 : (*low & 0x80000000u) != 0;
            if (byOrdinal) {
                continue;
            }
            // The entry is the RVA of a 2-byte hint and the name.
            if (const std::optional<std::string> name = text(*low + 2)) {
                names.push_back(*name);
            }
        }
        return names;
    }

    std::optional<std::uint32_t> word(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(bytes_[at]) |
               static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }

  private:
    std::optional<std::uint16_t> half(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 2) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    bool startsWith(std::size_t at, const char* text, std::size_t length) const {
        if (at > bytes_.size() || bytes_.size() - at < length) {
            return false;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes_[at + i] != static_cast<unsigned char>(text[i])) {
                return false;
            }
        }
        return true;
    }

    const std::vector<unsigned char>& bytes_;
    bool wide_ = false;
    std::size_t directories_ = 0;
    std::uint32_t directoryCount_ = 0;
    std::size_t sections_ = 0;
    std::size_t sectionCount_ = 0;
};

bool isElf(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
           bytes[3] == 'F';
}

// The bytes read of a file's header before its format is known: an ELF
// header of either class, and a DOS header with the offset of the PE
// headers.
constexpr std::size_t kFirstHeaderBytes = 64;
// "PE\0\0" and the file header after it, which hold the optional header's
// size and magic number.
constexpr std::size_t kPeSignatureAndFileHeaderBytes = 4 + 20 + 2;

bool startsWithMz(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

std::uint32_t word32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// An ELF header whole, of a class, a byte order and the version there are,
// and of the size its class gives it.
bool saneElfHeader(const std::vector<unsigned char>& bytes) {
    constexpr std::size_t kClass = 4, kData = 5, kVersion = 6;
    if (bytes.size() < 52 || (bytes[kClass] != 1 && bytes[kClass] != 2) ||
        (bytes[kData] != 1 && bytes[kData] != 2) || bytes[kVersion] != 1) {
        return false;
    }
    const bool wide = bytes[kClass] == 2;
    const std::size_t size = wide ? 64 : 52;
    const std::size_t at = wide ? 52 : 40;  // e_ehsize
    if (bytes.size() < size) {
        return false;
    }
    const unsigned low = bytes[kData] == 1 ? bytes[at] : bytes[at + 1];
    const unsigned high = bytes[kData] == 1 ? bytes[at + 1] : bytes[at];
    return (low | high << 8) == size;
}

// Reads up to `count` more bytes of `file` onto the end of `bytes`; false on
// an error of the system's.
bool readOn(RegularFile& file, std::vector<unsigned char>& bytes, std::size_t count) {
    char chunk[65536];
    while (count > 0) {
        const std::size_t got = file.read(chunk, std::min(sizeof chunk, count));
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        count -= got;
    }
    return !file.failed();
}

// An unsigned field of `width` bytes at `at` of an ELF file, in its byte
// order; `bytes` holds it whole.
std::uint64_t elfField(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t width) {
    const bool little = bytes[5] == 1;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const unsigned char byte = bytes[at + (little ? width - 1 - i : i)];
        value = value << 8 | byte;
    }
    return value;
}

// The most program headers read of an ELF file: e_phnum's own limit.
constexpr std::uint64_t kMostProgramHeaders = 0xFFFF;
constexpr std::uint32_t kLoadableSegment = 1;  // PT_LOAD

// Whether every loadable segment of an ELF file, whose sane header `bytes`
// holds, lies within its `size` bytes: the system's loader maps them, and
// one past the end faults as it is touched, in the middle of loading.
bool elfSegmentsWithin(RegularFile& file, std::vector<unsigned char>& bytes, std::uint64_t size) {
    const bool wide = bytes[4] == 2;
    const std::uint64_t table = elfField(bytes, wide ? 32 : 28, wide ? 8 : 4);
    const std::uint64_t entry = elfField(bytes, wide ? 54 : 42, 2);
    const std::uint64_t count = elfField(bytes, wide ? 56 : 44, 2);
    if (count == 0) {
        return true;
    }
    const std::uint64_t least = wide ? 56 : 32;
    if (entry < least || count > kMostProgramHeaders || table > size ||
        entry * count > size - table) {
        return false;
    }
    const std::uint64_t end = table + entry * count;
    if (end > bytes.size() && !readOn(file, bytes, static_cast<std::size_t>(end - bytes.size()))) {
        return false;
    }
    if (end > bytes.size()) {
        return false;  // the file ended before its program headers
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(table + i * entry);
        if (elfField(bytes, at, 4) != kLoadableSegment) {
            continue;
        }
        const std::uint64_t offset = elfField(bytes, at + (wide ? 8 : 4), wide ? 8 : 4);
        const std::uint64_t length = elfField(bytes, at + (wide ? 32 : 16), wide ? 8 : 4);
        if (offset > size || length > size - offset) {
            return false;
        }
    }
    return true;
}

constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kDelayImportDirectory = 13;

// Adds the imports of the table at `table`, whose entries are `entrySize`
// bytes, with the DLL's name and its name table at the offsets given.
void readImportTable(const PeImage& image, std::uint32_t table, std::size_t entrySize,
                     std::size_t nameAt, std::size_t lookupAt, std::size_t fallbackLookupAt,
                     std::vector<ModuleFile::Import>& imports, std::size_t& names) {
    std::optional<std::size_t> at = image.offsetOf(table);
    for (; at && imports.size() < kMostImportedModules; *at += entrySize) {
        const std::optional<std::uint32_t> name = image.word(*at + nameAt);
        const std::optional<std::uint32_t> lookup = image.word(*at + lookupAt);
        const std::optional<std::uint32_t> fallback = image.word(*at + fallbackLookupAt);
        if (!name || !lookup || !fallback || *name == 0) {
            break;
        }
        const std::optional<std::string> module = image.text(*name);
        if (!module) {
            break;
        }
        ModuleFile::Import import{*module, {}};
        import.names =
            image.lookupNames(*lookup != 0 ? *lookup : *fallback, kMostImportedNames - names);
        names += import.names.size();
        imports.push_back(std::move(import));
    }
}

}  // namespace

ModuleFile readModuleBytes(const std::vector<unsigned char>& bytes) {
    ModuleFile file;
    file.format = ModuleFile::Format::unknown;
    if (isElf(bytes)) {
        file.format = ModuleFile::Format::elf;
        return file;
    }
    PeImage image(bytes);
    if (!image.readHeaders()) {
        return file;
    }
    file.format = ModuleFile::Format::windows;
    std::size_t names = 0;
    // An import descriptor: the name table's RVA at 0 (or, when 0, the
    // address table's at 16), the DLL's name at 12; 20 bytes.
    if (const std::uint32_t table = image.directory(kImportDirectory); table != 0) {
        readImportTable(image, table, 20, 12, 0, 16, file.imports, names);
    }
    // A delay-load descriptor: the DLL's name at 4, the name table at 16; 32
    // bytes.
    if (const std::uint32_t table = image.directory(kDelayImportDirectory); table != 0) {
        readImportTable(image, table, 32, 4, 16, 16, file.imports, names);
    }
    return file;
}

ModuleHeader readModuleHeader(const std::string& path) {
    RegularFile file(path);
    ModuleHeader header;
    header.kind = file.kind();
    if (!file.isOpen()) {
        header.problem = file.kind() == FileKind::regular || file.kind() == FileKind::missing
                             ? "cannot be read"
                             : notARegularFile(file.kind(), "panel library");
        return header;
    }
    if (file.size() > kMostModuleFileBytes) {
        header.problem = "is larger than " + byteCountText(kMostModuleFileBytes) +
                         ", the most a panel library may hold";
        return header;
    }
    std::vector<unsigned char> bytes;
    if (!readOn(file, bytes, kFirstHeaderBytes)) {
        header.problem = "cannot be read";
        return header;
    }
    header.format = ModuleFile::Format::unknown;
    if (isElf(bytes)) {
        header.format = ModuleFile::Format::elf;
        if (!saneElfHeader(bytes)) {
            header.problem = "is not a panel library: its ELF header is damaged or cut short";
        } else if (!elfSegmentsWithin(file, bytes, file.size())) {
            header.problem =
                "is not a panel library: the file is cut short or damaged: its segments run past "
                "its end";
        }
        return header;
    }
    // The PE headers stand where the DOS header says, within the file.
    const std::uint32_t headers = bytes.size() >= 0x40 ? word32(bytes, 0x3C) : 0;
    const std::uint64_t peEnd = std::uint64_t{headers} + kPeSignatureAndFileHeaderBytes;
    if (startsWithMz(bytes) && peEnd <= file.size() && readOn(file, bytes, peEnd - bytes.size()) &&
        PeImage(bytes).readHeaders()) {
        header.format = ModuleFile::Format::windows;
        return header;
    }
    header.problem =
        "is not a panel library: the file is neither a Windows module nor an ELF object";
    return header;
}

ModuleFile readModuleFile(const std::string& path) {
    const ModuleHeader header = readModuleHeader(path);
    ModuleFile module;
    module.format = header.format;
    if (header.format != ModuleFile::Format::windows) {
        return module;  // all an ELF object is asked is its format
    }
    RegularFile file(path);
    std::vector<unsigned char> bytes;
    if (!file.isOpen() || file.size() > kMostModuleFileBytes ||
        !readOn(file, bytes, static_cast<std::size_t>(file.size()))) {
        return ModuleFile();
    }
    return readModuleBytes(bytes);
}

}  // namespace vorn::kit
