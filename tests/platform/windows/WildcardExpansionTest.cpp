#include "platform/windows/WildcardExpansion.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/WindowsFileSystem.h"

namespace {

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A folder of the user's temporary folder with files whose names test the
// matching and the order; it goes at the end.
class WildcardExpansionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("cc300glob-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "sub.iso");
        for (const char* entry : {"b.iso", "A.ISO", "a.txt", ".h.iso", "part.isox", "\xD0\x94\xD0\xB0.iso",
                                  "\xD0\xB4\xD0\xB1.iso", "c1.iso", "c22.iso", "Z.iso", "_x.iso"}) {
            std::ofstream(std::filesystem::u8path(utf8Of(folder) + "\\" + entry)) << "N10\r\n";
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string in(const std::string& entry) const { return utf8Of(folder) + "\\" + entry; }

    std::filesystem::path folder;
    WindowsFileSystem disk;
};

TEST_F(WildcardExpansionTest, APatternBecomesTheNamesItMatchesInTheOrderOfDir) {
    // As dir lists a folder: by the names in upper case, so that Z comes
    // after b and "_" after Z, and capital Д and small д are one letter.
    // A folder matches too, and so does a name with a leading full stop.
    EXPECT_EQ(
        WildcardExpansion::expand(disk, {in("*.iso")}),
        (std::vector<std::string>{in(".h.iso"), in("A.ISO"), in("b.iso"), in("c1.iso"), in("c22.iso"), in("sub.iso"),
                                  in("Z.iso"), in("_x.iso"), in("\xD0\x94\xD0\xB0.iso"), in("\xD0\xB4\xD0\xB1.iso")}));
}

TEST_F(WildcardExpansionTest, ALeadingFullStopIsACharacterLikeAnyOther) {
    EXPECT_EQ(WildcardExpansion::expand(disk, {in(".*")}), (std::vector<std::string>{in(".h.iso")}));
    EXPECT_EQ(WildcardExpansion::expand(disk, {in("?h.iso")}), (std::vector<std::string>{in(".h.iso")}));
}

TEST_F(WildcardExpansionTest, LetterCaseIsIgnoredAsByTheFileSystem) {
    EXPECT_EQ(WildcardExpansion::expand(disk, {in("a.*")}), (std::vector<std::string>{in("A.ISO"), in("a.txt")}));
    // Cyrillic letters too: д and Д are the same letter.
    EXPECT_EQ(WildcardExpansion::expand(disk, {in("\xD0\x94?.iso")}),
              (std::vector<std::string>{in("\xD0\x94\xD0\xB0.iso"), in("\xD0\xB4\xD0\xB1.iso")}));
}

TEST_F(WildcardExpansionTest, OtherArgumentsStayAsTheyAreAndInTheirPlaces) {
    const std::vector<std::string> expanded = WildcardExpansion::expand(
        disk, {"-", in("c?.iso"), in("b.iso"), in("nothing*.iso"), in("*") + "\\x.iso", in("none") + "\\*.iso"});
    EXPECT_EQ(expanded, (std::vector<std::string>{"-", in("c1.iso"), in("b.iso"), in("nothing*.iso"),
                                                  in("*") + "\\x.iso", in("none") + "\\*.iso"}));
}

TEST_F(WildcardExpansionTest, ANameInTheCurrentFolderKeepsNoFolderPart) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const std::vector<std::string> expanded = WildcardExpansion::expand(disk, {"c*.iso"});
    std::filesystem::current_path(before);
    EXPECT_EQ(expanded, (std::vector<std::string>{"c1.iso", "c22.iso"}));
}

}  // namespace
