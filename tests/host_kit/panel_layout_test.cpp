// The layout of a panel library, read from its file: the names a Windows
// module imports, read from its bytes whatever they hold, and the layout a
// host settles on from them and from what it was asked for; whether a file is
// a panel library by its header, and the loader given none that is not.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fifo_without_writer.h"
#include "kit/module_file.h"
#include "kit/panel_layout.h"
#include "kit/panel_library.h"
#include "kit/regular_file.h"
#include "scratch_folder.h"

namespace vorn::kit {
namespace {

using Bytes = std::vector<unsigned char>;
using Names = std::vector<std::string>;

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}

// A 32-bit PE image of one section, which holds an import table of one DLL,
// `module`, with `names`: as a linker lays one out, no more.
Bytes peImporting(const std::string& module, const Names& names) {
    constexpr std::size_t kHeaders = 0x40;            // "PE\0\0", then the file header
    constexpr std::size_t kOptional = kHeaders + 24;  // the optional header, 224 bytes
    constexpr std::size_t kSection = kOptional + 224;
    constexpr std::size_t kRaw = 0x200;  // the section's bytes in the file
    constexpr std::uint32_t kAddress = 0x1000;
    // The section: two import descriptors (one and the empty last), the
    // name table with its empty last entry, each name after a 2-byte hint,
    // and the DLL's name.
    std::size_t size = 40 + 4 * (names.size() + 1);
    for (const std::string& name : names) {
        size += 2 + name.size() + 1;
    }
    size += module.size() + 1;
    Bytes image(kRaw + size, 0);
    const auto text = [&image](std::size_t at, const std::string& value) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            image[at + i] = static_cast<unsigned char>(value[i]);
        }
    };
    std::size_t at = kRaw + 40 + 4 * (names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        put32(image, kRaw + 40 + 4 * i, kAddress + static_cast<std::uint32_t>(at - kRaw));
        text(at + 2, names[i]);
        at += 2 + names[i].size() + 1;
    }
    text(at, module);
    put32(image, kRaw, kAddress + 40);  // the name table
    put32(image, kRaw + 12, kAddress + static_cast<std::uint32_t>(at - kRaw));
    put32(image, kRaw + 16, kAddress + 40);  // the address table (the same entries)

    text(0, "MZ");
    put32(image, 0x3C, kHeaders);
    text(kHeaders, "PE");
    put16(image, kHeaders + 4, 0x14C);  // i386
    put16(image, kHeaders + 6, 1);      // one section
    put16(image, kHeaders + 20, 224);
    put16(image, kOptional, 0x10B);           // PE32
    put32(image, kOptional + 92, 16);         // data directories
    put32(image, kOptional + 104, kAddress);  // the import directory
    put32(image, kOptional + 108, 40);
    put32(image, kSection + 8, static_cast<std::uint32_t>(size));
    put32(image, kSection + 12, kAddress);
    put32(image, kSection + 16, static_cast<std::uint32_t>(size));
    put32(image, kSection + 20, kRaw);
    return image;
}

TEST(ModuleFiles, TheNamesImportedFromEachDll) {
    const ModuleFile file =
        readModuleBytes(peImporting("vorn_string.dll", {"??0vorn_string@@QAE@PBD@Z", "strlen"}));
    EXPECT_EQ(file.format, ModuleFile::Format::windows);
    ASSERT_EQ(file.imports.size(), 1u);
    EXPECT_EQ(file.imports[0].module, "vorn_string.dll");
    EXPECT_EQ(file.imports[0].names, (Names{"??0vorn_string@@QAE@PBD@Z", "strlen"}));
}

// Every prefix of an image is read as far as it goes, and never past its end.
TEST(ModuleFiles, ATruncatedImageGivesWhatItHolds) {
    const Bytes whole = peImporting("vorn_string.dll", {"??1vorn_string@@UAE@XZ"});
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const ModuleFile file = readModuleBytes(Bytes(whole.begin(), whole.begin() + length));
        for (const ModuleFile::Import& import : file.imports) {
            EXPECT_EQ(import.module, "vorn_string.dll") << length << " bytes";
        }
    }
}

// Offsets that lead out of the file, as a damaged or crafted file has them.
TEST(ModuleFiles, OffsetsOutOfTheFileAreNotFollowed) {
    const Bytes whole = peImporting("vorn_string.dll", {"??1vorn_string@@UAE@XZ"});
    const struct {
        std::size_t at;
        std::uint32_t value;
    } damages[] = {
        {0x3C, 0xFFFFFFF0u},                  // the PE headers
        {0x40 + 24 + 92, 0xFFFFFFFFu},        // the number of data directories
        {0x40 + 24 + 104, 0xFFFFFF00u},       // the import directory
        {0x40 + 24 + 224 + 20, 0xFFFFFFF0u},  // the section's bytes
        {0x40 + 24 + 224 + 16, 0xFFFFFFFFu},  // the section's size
        {0x200 + 12, 0x7FFFFFFFu},            // the DLL's name
        {0x200 + 40, 0x7FFFFFFFu},            // an imported name
    };
    for (const auto& damage : damages) {
        Bytes damaged = whole;
        put32(damaged, damage.at, damage.value);
        const ModuleFile file = readModuleBytes(damaged);
        for (const ModuleFile::Import& import : file.imports) {
            EXPECT_EQ(import.module, "vorn_string.dll") << "damage at " << damage.at;
            EXPECT_LE(import.names.size(), 1u) << "damage at " << damage.at;
        }
    }
    // A name table without its last, empty entry ends where its section
    // ends, whatever follows in the file.
    Bytes endless = whole;
    endless.resize(endless.size() + 4096, 0x41);
    put32(endless, 0x200 + 44, 0x1000 + 40);
    EXPECT_LE(readModuleBytes(endless).imports.size(), 1u);
}

TEST(ModuleFiles, FormatsOtherThanWindows) {
    EXPECT_EQ(readModuleBytes(Bytes{0x7F, 'E', 'L', 'F', 1, 1}).format, ModuleFile::Format::elf);
    EXPECT_EQ(readModuleBytes(Bytes{'M', 'Z'}).format, ModuleFile::Format::unknown);
    EXPECT_EQ(readModuleBytes(Bytes()).format, ModuleFile::Format::unknown);
    EXPECT_EQ(readModuleFile("no-such-library.dll").format, ModuleFile::Format::unreadable);
}

// A library file in the temporary folder for the length of a test.
class LibraryFile {
  public:
    LibraryFile(const std::string& name, const Bytes& bytes)
        : path_((std::filesystem::temp_directory_path() /
                 ("panel_layout_test_" + std::to_string(counter()++) + "_" + name))
                    .string()) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~LibraryFile() { std::remove(path_.c_str()); }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    static int& counter() {
        static int next = 0;
        return next;
    }
    std::string path_;
};

struct ChoiceCase {
    const char* what;
    Bytes bytes;
    std::optional<PanelLayout> asked;
    std::optional<PanelLayout> shown;  // the layout the file shows, if any
    const char* how;                   // the start of how it was settled, or of the error
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class LayoutChoices : public ::testing::TestWithParam<ChoiceCase> {};

// The layout chosen, or the library refused, by what the file shows and what
// was asked for; a layout this host cannot drive is refused as well.
TEST_P(LayoutChoices, FollowTheFileThenTheAskingThenTheHost) {
    const ChoiceCase& c = GetParam();
    const LibraryFile file(std::string(c.what) + ".dll", c.bytes);
    const bool conflicts = c.shown && c.asked && *c.shown != *c.asked;
    const PanelLayout expected = c.shown ? *c.shown : (c.asked ? *c.asked : hostLayout());
    try {
        const LayoutChoice choice = chooseLayout(file.path(), c.asked);
        EXPECT_FALSE(conflicts) << describe(choice);
        EXPECT_TRUE(drivesLayout(expected)) << describe(choice);
        EXPECT_EQ(choice.layout, expected);
        EXPECT_EQ(choice.how.rfind(c.how, 0), 0u) << choice.how;
    } catch (const LoadError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(conflicts || !drivesLayout(expected)) << message;
        EXPECT_EQ(message.rfind(file.path(), 0), 0u) << message;
        if (conflicts) {
            EXPECT_NE(message.find(c.how), std::string::npos) << message;
        } else {
            EXPECT_NE(message.find("cannot drive"), std::string::npos) << message;
        }
    }
}

constexpr std::optional<PanelLayout> kNone = std::nullopt;
constexpr PanelLayout kGcc = PanelLayout::gcc;
constexpr PanelLayout kVisualCpp = PanelLayout::visualCpp;
const Bytes kVisualCppNames = peImporting("vorn_string.dll", {"strlen", "??1vorn_string@@UAE@XZ"});
const Bytes kGccNames = peImporting("vorn_string.dll", {"_ZN11vorn_stringD1Ev"});
const Bytes kCNames = peImporting("msvcrt.dll", {"malloc", "_CxxThrowException"});

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutChoices,
    ::testing::Values(
        ChoiceCase{"visual-names", kVisualCppNames, kNone, kVisualCpp,
                   "from the Visual C++ names it imports, such as ??1vorn_string@@UAE@XZ"},
        ChoiceCase{"gcc-names", kGccNames, kNone, kGcc,
                   "from the GCC names it imports, such as _ZN11vorn_stringD1Ev"},
        ChoiceCase{"visual-runtime", peImporting("VCRUNTIME140.dll", {"memcpy"}), kNone, kVisualCpp,
                   "from the Visual C++ runtime it imports, VCRUNTIME140.dll"},
        ChoiceCase{"gcc-runtime", peImporting("libstdc++-6.dll", {"fwrite"}), kNone, kGcc,
                   "from the GCC runtime it imports, libstdc++-6.dll"},
        ChoiceCase{"asked-as-shown", kVisualCppNames, kVisualCpp, kVisualCpp,
                   "as asked, and from the Visual C++ names"},
        ChoiceCase{"asked-otherwise", kGccNames, kVisualCpp, kGcc,
                   "has the GCC layout (from the GCC names it imports, such as "
                   "_ZN11vorn_stringD1Ev), not the Visual C++ layout that was asked for"},
        ChoiceCase{"asked-otherwise-too", kVisualCppNames, kGcc, kVisualCpp,
                   "has the Visual C++ layout"},
        ChoiceCase{"c-names-only", kCNames, kNone, kNone,
                   "assumed, as this host's own: it imports no C++ name"},
        ChoiceCase{"c-names-asked", kCNames, kGcc, kNone, "as asked; it imports no C++ name"},
        ChoiceCase{"elf", Bytes{0x7F, 'E', 'L', 'F', 1, 1, 1}, kNone, kGcc,
                   "from its format: ELF knows only the GCC layout"},
        ChoiceCase{"not-a-module", Bytes{'n', 'o'}, kNone, kNone,
                   "assumed, as this host's own: the file is neither"}));

TEST(LayoutChoices, ALibraryOfBothLayoutsIsDrivenOnlyWhenOneIsAskedFor) {
    const LibraryFile file(
        "both.dll", peImporting("vorn_string.dll", {"_ZN11vorn_stringD1Ev", "??1x@@QAE@XZ"}));
    try {
        chooseLayout(file.path(), kNone);
        ADD_FAILURE() << "a library of both layouts was not refused";
    } catch (const LoadError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("shows no one layout: it imports C++ names or "
                            "runtimes of both layouts, such as ??1x@@QAE@XZ "
                            "and _ZN11vorn_stringD1Ev"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(chooseLayout(file.path(), kGcc).how.rfind("as asked; it imports C++ names", 0), 0u);
}

TEST(LayoutChoices, ALibraryThatCannotBeReadIsLeftToTheLoader) {
    const LayoutChoice choice = chooseLayout("no-such-library.dll", kNone);
    EXPECT_EQ(choice.layout, hostLayout());
    EXPECT_EQ(describe(choice), std::string(layoutName(hostLayout())) +
                                    " (assumed, as this host's own: the file cannot be read)");
}

// The first bytes of an ELF header of `wide` (64-bit) or 32-bit class, little
// endian, whole.
Bytes elfHeader(bool wide) {
    Bytes header(wide ? 64 : 52, 0);
    header[0] = 0x7F;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = wide ? 2 : 1;
    header[5] = 1;
    header[6] = 1;
    put16(header, wide ? 52 : 40, wide ? 64 : 52);
    return header;
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    ModuleFile::Format format;
    const char* problem;
};

// By its name: GoogleTest would otherwise print the case's bytes, padding
// and all.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleHeaders : public ::testing::TestWithParam<HeaderCase> {};

// A file is a panel library by its header, read without reading the file
// whole: an ELF header whole and sane, or a DOS header with the PE headers
// where it says.
TEST_P(ModuleHeaders, SayWhetherTheFileIsAModule) {
    const test::ScratchFolder folder;
    const ModuleHeader header = readModuleHeader(folder.write("library", text(GetParam().bytes)));
    EXPECT_EQ(header.kind, FileKind::regular);
    EXPECT_EQ(header.format, GetParam().format);
    EXPECT_EQ(header.problem, GetParam().problem);
}

constexpr ModuleFile::Format kElf = ModuleFile::Format::elf;
constexpr ModuleFile::Format kWindows = ModuleFile::Format::windows;
constexpr ModuleFile::Format kUnknown = ModuleFile::Format::unknown;
constexpr char kDamagedElf[] = "is not a panel library: its ELF header is damaged or cut short";
constexpr char kCutElf[] =
    "is not a panel library: the file is cut short or damaged: its segments run past its end";
constexpr char kNoModule[] =
    "is not a panel library: the file is neither a Windows module nor an ELF object";

Bytes changed(Bytes bytes, std::size_t at, unsigned char value) {
    bytes[at] = value;
    return bytes;
}

// An ELF file of one loadable segment of `length` bytes from its start,
// its program header right after its ELF header, padded to `size` bytes.
Bytes elfWithSegment(bool wide, std::uint32_t length, std::size_t size) {
    Bytes bytes = elfHeader(wide);
    const std::size_t table = bytes.size();
    const std::size_t entry = wide ? 56 : 32;
    put32(bytes, wide ? 32 : 28, static_cast<std::uint32_t>(table));
    put16(bytes, wide ? 54 : 42, static_cast<std::uint32_t>(entry));
    put16(bytes, wide ? 56 : 44, 1);
    bytes.resize(std::max(size, table + entry), 0);
    put32(bytes, table, 1);  // PT_LOAD, from offset 0
    put32(bytes, table + (wide ? 32 : 16), length);
    return bytes;
}

Bytes firstBytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes peHeadersAt(std::uint32_t at) {
    Bytes bytes = peImporting("vorn_string.dll", {"strlen"});
    put32(bytes, 0x3C, at);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleHeaders,
    ::testing::Values(
        HeaderCase{"elf64", elfHeader(true), kElf, ""},
        HeaderCase{"elf32", elfHeader(false), kElf, ""},
        HeaderCase{"elf cut short", Bytes{0x7F, 'E', 'L', 'F', 1, 1, 1}, kElf, kDamagedElf},
        HeaderCase{"elf of no class", changed(elfHeader(true), 4, 3), kElf, kDamagedElf},
        HeaderCase{"elf of another version", changed(elfHeader(true), 6, 2), kElf, kDamagedElf},
        HeaderCase{"elf64 of a segment within it", elfWithSegment(true, 4096, 4096), kElf, ""},
        HeaderCase{"elf32 of a segment within it", elfWithSegment(false, 4096, 4096), kElf, ""},
        HeaderCase{"elf64 cut short inside its segment", elfWithSegment(true, 4097, 4096), kElf,
                   kCutElf},
        HeaderCase{"elf32 cut short inside its segment", elfWithSegment(false, 8192, 4096), kElf,
                   kCutElf},
        HeaderCase{"elf cut short inside its program headers",
                   firstBytes(elfWithSegment(true, 64, 0), 80), kElf, kCutElf},
        HeaderCase{"elf of a header size not its class's", changed(elfHeader(false), 40, 64), kElf,
                   kDamagedElf},
        HeaderCase{"windows", peImporting("vorn_string.dll", {"strlen"}), kWindows, ""},
        HeaderCase{"pe headers past the end", peHeadersAt(0xFFFFFF00u), kUnknown, kNoModule},
        HeaderCase{"pe headers not there", peHeadersAt(0x100), kUnknown, kNoModule},
        HeaderCase{"mz alone", Bytes{'M', 'Z'}, kUnknown, kNoModule},
        HeaderCase{"text", Bytes{'q', 'u', 'i', 't', '\n'}, kUnknown, kNoModule},
        HeaderCase{"zeros", Bytes(4096, 0), kUnknown, kNoModule},
        HeaderCase{"empty", Bytes(), kUnknown, kNoModule}));

// A module file of kMostModuleFileBytes is read by its header; one byte
// more is no panel library.
TEST(ModuleHeaders, AFileLargerThanAnyLibraryIsRefusedByItsSize) {
    const test::ScratchFolder folder;
    const std::string header = text(elfHeader(true));
    EXPECT_EQ(readModuleHeader(folder.sized("at", header, kMostModuleFileBytes)).problem, "");
    EXPECT_EQ(readModuleHeader(folder.sized("past", header, kMostModuleFileBytes + 1)).problem,
              "is larger than 256 MiB, the most a panel library may hold");
}

TEST(ModuleHeaders, WhatIsNoRegularFileIsRefusedByWhatItIs) {
    const test::ScratchFolder folder;
    const ModuleHeader missing = readModuleHeader(folder.path("none.so"));
    EXPECT_EQ(missing.kind, FileKind::missing);
    EXPECT_EQ(missing.format, ModuleFile::Format::unreadable);
    const ModuleHeader inFolder = readModuleHeader(folder.path(""));
    EXPECT_EQ(inFolder.kind, FileKind::folder);
    EXPECT_EQ(inFolder.problem, "is a folder, not a panel library");
#if !defined(_WIN32)
    EXPECT_EQ(readModuleHeader("/dev/zero").problem, "is a device, not a panel library");
    const test::FifoWithoutWriter fifo(folder.path("fifo.so"));
    ASSERT_TRUE(fifo.made());
    ModuleHeader header;
    EXPECT_TRUE(fifo.returnsAtOnce([&] { header = readModuleHeader(fifo.path()); }));
    EXPECT_EQ(header.kind, FileKind::fifo);
    EXPECT_EQ(header.problem, "is a FIFO, not a panel library");
#endif
}

// The loader is given only a file that is a panel library by its header; a
// missing file is the loader's to tell.
TEST(PanelLibraries, AreLoadedOnlyFromAFileThatIsOneByItsHeader) {
    const test::ScratchFolder folder;
    const auto refusal = [](const std::string& path) {
        try {
            const PanelLibrary library(path);
        } catch (const LoadError& error) {
            return std::string(error.what());
        }
        return std::string("loaded");
    };
    const std::string zeros = folder.write("zeros.so", std::string(4096, '\0'));
    EXPECT_EQ(refusal(zeros), zeros + ": " + kNoModule);
    const std::string missing = folder.path("none.so");
    EXPECT_EQ(refusal(missing).rfind("cannot load " + missing + ": ", 0), 0u) << refusal(missing);
#if !defined(_WIN32)
    EXPECT_EQ(refusal("/dev/zero"), "/dev/zero: is a device, not a panel library");
    const test::FifoWithoutWriter fifo(folder.path("fifo.so"));
    ASSERT_TRUE(fifo.made());
    std::string told;
    EXPECT_TRUE(fifo.returnsAtOnce([&] { told = refusal(fifo.path()); }));
    EXPECT_EQ(told, fifo.path() + ": is a FIFO, not a panel library");
#endif
}

TEST(ByteCounts, AreToldInMebibytesWhenWhole) {
    EXPECT_EQ(byteCountText(std::uint64_t{4} << 20), "4 MiB");
    EXPECT_EQ(byteCountText(std::uint64_t{256} << 20), "256 MiB");
    EXPECT_EQ(byteCountText((std::uint64_t{1} << 20) + 1), "1048577 bytes");
    EXPECT_EQ(byteCountText(100), "100 bytes");
    EXPECT_EQ(byteCountText(1), "1 byte");
}

TEST(LayoutWords, NameEachLayoutAndNoOther) {
    for (const PanelLayout layout : {kGcc, kVisualCpp}) {
        EXPECT_EQ(layoutNamed(layoutWord(layout)), layout);
    }
    EXPECT_EQ(layoutNamed("msvc"), kVisualCpp);
    EXPECT_EQ(layoutNamed("gcc"), kGcc);
    EXPECT_EQ(layoutNamed("MSVC"), kNone);
    EXPECT_EQ(layoutNamed(""), kNone);
}

}  // namespace
}  // namespace vorn::kit
