// The version resource of Korvel.dll, read back as Windows reads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "panel_library.h"
#include "test_cases.h"

namespace vorn::test {
namespace {

using test::operator<<;

class KorvelVersion : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string path = PanelLibrary::besideProgram("Korvel");
        std::replace(path.begin(), path.end(), '/', '\\');
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) {
            return;
        }
        info().resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, info().data())) {
            info().clear();
        }
    }
    static void TearDownTestSuite() { info().clear(); }

    static std::vector<char>& info() {
        static std::vector<char> bytes;
        return bytes;
    }

    // The value at `path` of the resource, and its length in bytes (for a
    // text, in characters including the NUL); null when there is none.
    static const void* query(const char* path, UINT& length) {
        void* value = nullptr;
        length = 0;
        if (info().empty() || !VerQueryValueA(info().data(), path, &value, &length)) {
            return nullptr;
        }
        return value;
    }

    void SetUp() override { ASSERT_FALSE(info().empty()) << "Korvel.dll has no version resource"; }
};

struct TextCase {
    const char* name;
    const char* value;
};

class KorvelVersionText : public KorvelVersion, public ::testing::WithParamInterface<TextCase> {};

TEST_P(KorvelVersionText, ReadsBackFromTheUnitedKingdomUnicodeBlock) {
    const std::string path = std::string("\\StringFileInfo\\080904b0\\") + GetParam().name;
    UINT length = 0;
    const auto* value = static_cast<const char*>(query(path.c_str(), length));
    ASSERT_NE(value, nullptr) << path;
    // The length counts characters; whether it counts the NUL varies, so the
    // text is read up to its NUL within it.
    EXPECT_EQ(std::string(value, strnlen(value, length)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KorvelVersionText,
    ::testing::Values(TextCase{"FileDescription", "Monitoring destination for CAR bays"},
                      TextCase{"FileVersion", "1, 0, 0, 1"},
                      TextCase{"ProductVersion", "1, 0, 0, 1"}, TextCase{"InternalName", "Korvel"},
                      TextCase{"OriginalFilename", "Korvel"}));

// A reader that picks the block through the translation table lands on
// English (United Kingdom), Unicode.
TEST_F(KorvelVersion, TheTranslationTableNamesTheUnitedKingdomUnicodeBlock) {
    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(query("\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 0x04b0);
}

TEST_F(KorvelVersion, TheFixedPartIsVersionOneZeroZeroOneOfADll) {
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query("\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
}  // namespace vorn::test
