// The arguments as the shell wrote them into the command line.
#include "command_line.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

namespace {

TEST(RawArgument, TheFirstIsExactlyWhatTheShellPutInPlaceOfPercentOne) {
    const std::pair<std::string, std::string> cases[] = {
        // The shell's own form: "<exe>" "<link>".
        {R"("C:\Users\a b\Branchlet.exe" "branchlet://run/570?args=-novid\")", R"(branchlet://run/570?args=-novid\)"},
        {R"("C:\B.exe" "branchlet://run/570?branch=beta")", "branchlet://run/570?branch=beta"},
        {R"("C:\B.exe" "branchlet://x\\")", R"(branchlet://x\\)"},
        {R"("C:\B.exe" "a\"b")", R"(a\"b)"},  // nothing is unescaped
        // A further argument after the link is not part of it.
        {R"("C:\B.exe" "branchlet://570" "second")", "branchlet://570"},
        {R"("C:\B.exe" "branchlet://a" b" c)", "branchlet://a"},
        {"\"C:\\B.exe\"\t\"x\"\t", "x"},
        // A quote inside the link that is not followed by a blank stays.
        {R"("C:\B.exe" "x"y")", R"(x"y)"},
        // Unterminated: to the end.
        {R"("C:\B.exe" "branchlet://570)", "branchlet://570"},
        // Unquoted program name and argument.
        {R"(C:\B.exe branchlet://570?args=a\ next)", R"(branchlet://570?args=a\)"},
        {R"(B.exe   --install)", "--install"},
        // An empty argument and none at all.
        {R"("C:\B.exe" "")", ""},
        {R"("C:\B.exe")", ""},
        {R"("C:\B.exe"   )", ""},
        {"", ""},
        // The program's name may be glued to its first argument.
        {R"("C:\B.exe""x")", ""},
    };
    for (const auto& [line, first] : cases) EXPECT_EQ(rawArgument(line, 0).value_or(""), first) << line;
}

TEST(RawArgument, OptionsAndTheLinkComeFromOneReading) {
    // Text glued to the program's closing quote belongs to the program's
    // name for every reader, so this is a link, never --install.
    const std::string glued = R"("C:\B.exe"--install "branchlet://run/570")";
    EXPECT_EQ(rawArgument(glued, 0), "branchlet://run/570");
    EXPECT_EQ(rawArgument(glued, 1), std::nullopt);
    const std::string line = R"("C:\B.exe" --inspect "5 7" x\"y "" "last)";
    const std::optional<std::string_view> expected[] = {"--inspect", "5 7", R"(x\"y)", "", "last", std::nullopt};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rawArgument(line, i), expected[i]) << i;
    EXPECT_EQ(rawArgument(R"("C:\B.exe"   )", 0), std::nullopt);
    EXPECT_EQ(rawArgument(R"("C:\B.exe" "")", 0), "");
}

}  // namespace
