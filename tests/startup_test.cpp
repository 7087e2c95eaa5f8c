// The exe's own start-up when msvcrt cannot split the command line: a copy
// of the real program whose argument vector fails (tools/failing_mainargs.cpp)
// must not take the link it was given for a start without arguments, which
// would run the interactive setup and install.
#include <gtest/gtest.h>

#include "support_windows.h"

using namespace testing_support;

namespace {

TEST(Startup, ArgumentsThatCannotBeHadEndTheRunWithStatusOneAndNoBox) {
    // Where the interactive setup would copy the program, were it to run.
    const std::wstring localAppData = freshFolder(L"startup-failing-args");
    const Outcome run = runExe(buildPath(L"failing_mainargs.exe"), {L"branchlet://run/570?branch=beta"}, {},
                               {{L"LOCALAPPDATA", localAppData}});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.boxes.empty()) << "first box: " << run.boxes.front().text;
    EXPECT_FALSE(fileExists(localAppData + L"\\Branchlet\\Branchlet.exe"));
    EXPECT_EQ(run.out + run.err, "");
}

}  // namespace
