// The Windows path rules of the installation.
#include "install_paths.h"

#include <gtest/gtest.h>

namespace {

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

TEST(WindowsPath, AbsoluteOnlyWithADriveRootOrAShare) {
    for (const char* path : {"C:\\", "c:/Users", "\\\\server\\share", "//server/share/x", "\\\\?\\C:\\x"})
        EXPECT_TRUE(isAbsoluteWindowsPath(path)) << path;
    for (const char* path : {"", "rel", "C:", "C:rel", "\\rooted", "/rooted", "\\\\server", "\\\\server\\", "1:\\x"})
        EXPECT_FALSE(isAbsoluteWindowsPath(path)) << path;
}

}  // namespace
