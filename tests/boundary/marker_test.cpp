// The built panel library carries the identification marker, whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "panel_library.h"

namespace {

TEST(Marker, TheLibraryFileHoldsTheWholeMarkerText) {
    const std::string path = vorn::test::PanelLibrary::besideProgram("Korvel");
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const std::string marker =
        std::string("VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,") +
        "author=Korvel project";
    // The NUL after it shows that the author's name ends there.
    EXPECT_NE(bytes.find(marker + '\0'), std::string::npos);
}

}  // namespace
