// The Windows path rules of the installation.
#include "install_paths.h"

#include <gtest/gtest.h>

namespace {

// Climbing above a root is dropped, so "C:\..\..\a" becomes "C:\a", and a share's root includes
// its share name. "C:a" has no root: "a" cancels the first "..", the second has nothing left to
// cancel and stays, giving "C:..\b". An empty path comes back as ".".
TEST(WindowsPath, Clean) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Users\\me\\AppData\\Local\\Branchlet\\Branchlet.exe", "C:\\Users\\me\\AppData\\Local\\Branchlet\\Branchlet.exe"},
        {"C:/Users//me/./AppData\\Local\\x\\..\\Branchlet\\", "C:\\Users\\me\\AppData\\Local\\Branchlet"},
        {"C:\\..\\..\\a", "C:\\a"},
        {"C:", "C:"},
        {"C:a\\..\\..\\b", "C:..\\b"},
        {"\\\\server\\share\\..\\x", "\\\\server\\share\\x"},
        {"//server/share/dir/./f.exe", "\\\\server\\share\\dir\\f.exe"},
        {"a\\.\\b", "a\\b"},
        {"", "."},
        {"..\\a", "..\\a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanWindowsPath(in), out) << in;
}

// A drive letter alone is not enough: "C:rel" depends on that drive's current folder and "\rooted"
// on the current drive. A share needs both its server and its share name.
TEST(WindowsPath, AbsoluteOnlyWithADriveRootOrAShare) {
    for (const char* path : {"C:\\", "c:/Users", "\\\\server\\share", "//server/share/x", "\\\\?\\C:\\x"})
        EXPECT_TRUE(isAbsoluteWindowsPath(path)) << path;
    for (const char* path : {"", "rel", "C:", "C:rel", "\\rooted", "/rooted", "\\\\server", "\\\\server\\", "1:\\x"})
        EXPECT_FALSE(isAbsoluteWindowsPath(path)) << path;
}

// The shell starts a link's program from a path of at most 248 UTF-16
// units; a character beyond the BMP takes two.
TEST(WindowsPath, TheLongestProgramPathTheShellStarts) {
    // The base counts three units, so 245 letters reach the limit of 248 exactly and 246 exceed it
    // by one. An emoji after 245 letters gives 3 + 245 + 2 = 250, although it is four bytes in
    // UTF-8.
    const std::string base = "C:\\";
    const std::pair<std::string, std::string> cases[] = {
        {base + std::string(245, 'a'), ""},
        {base + std::string(246, 'a'), "is 249 characters long, and Windows starts the program of a link only from a "
                                       "path of at most 248 characters"},
        {base + std::string(243, 'a') + "\xC3\xA9", ""},  // U+00E9: one unit
        {base + std::string(245, 'a') + "\xF0\x9F\x98\x80",
         "is 250 characters long, and Windows starts the program of a link only from a path of at most 248 "
         "characters"},
    };
    for (const auto& [path, problem] : cases) EXPECT_EQ(programPathProblem(path), problem) << path.size();
}

// A separator at the end does not hide the blank or dot before it, but a last component that is
// just "." or ".." is no folder name and does not count.
TEST(WindowsPath, AFolderEndingInABlankOrADot) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Users\\a\\AppData\\Local", false}, {"C:\\Users\\a\\AppData\\Local ", true},
        {"C:\\Users\\a\\AppData\\Local.", true}, {"C:\\Users\\a\\AppData\\Local. \\", true},
        {"C:\\Users\\a.b\\Local", false},      {"C:\\", false},
        {"C:\\Users\\a\\.\\", false},           {"C:\\Users\\a\\Local\\..", false},
    };
    for (const auto& [folder, ends] : cases) EXPECT_EQ(endsInBlankOrDot(folder), ends) << folder;
}

}  // namespace
