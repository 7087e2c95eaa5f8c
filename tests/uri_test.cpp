// Link validation beyond the shared table of links (tests/link_cases.tsv):
// branch-name normalisation, the patterns, the launch link.
#include "uri.h"

#include <gtest/gtest.h>

#include "text.h"

namespace {

// Surrounding blanks are dropped and "default" matches in any letter case, but only as the whole
// name: "defaults" stays, and " Beta " keeps its capital.
TEST(NormalizeBranch, Examples) {
    for (const char* name : {"", "  Default ", "DEFAULT", "public", " \t "}) EXPECT_EQ(NormalizeBranch(name), "public") << name;
    EXPECT_EQ(NormalizeBranch(" Beta "), "Beta");
    EXPECT_EQ(NormalizeBranch("defaults"), "defaults");
}

TEST(Patterns, AppIDAndBranch) {
    EXPECT_TRUE(appIDPattern("0"));
    // The pattern limits length, not value: 4294967296 is 2^32, too big for 32 bits, yet its ten
    // digits pass, while eleven digits below fail.
    EXPECT_TRUE(appIDPattern("4294967296"));
    // The last entry is an Arabic-Indic digit in UTF-8: only ASCII digits count.
    for (const char* bad : {"", "12345678901", "+570", " 570", "570\n", "5_70", "\xD9\xA1"})
        EXPECT_FALSE(appIDPattern(bad)) << quote(bad);
    EXPECT_TRUE(branchPattern("a.b_c-D9"));
    for (const char* bad : {"", "a b", "a/b", "\xC3\xA9", "a\n"}) EXPECT_FALSE(branchPattern(bad)) << quote(bad);
}

struct RunLink {
    std::string appID, args, link;
};

class SteamRunLink : public ::testing::TestWithParam<RunLink> {};

TEST_P(SteamRunLink, Builds) {
    EXPECT_EQ(BuildSteamRunURI(GetParam().appID, GetParam().args), GetParam().link);
}

// The AppID is copied as text, so 0570 keeps its zero. Empty arguments add no "//" part; in others
// a space becomes %20, and a non-ASCII character is escaped byte by byte.
INSTANTIATE_TEST_SUITE_P(Examples, SteamRunLink, ::testing::Values(
    RunLink{"570", "", "steam://run/570"},
    RunLink{"0570", "", "steam://run/0570"},
    RunLink{"570", "-novid -console", "steam://run/570//-novid%20-console/"},
    RunLink{"570", "a/b?c&d=e#f+g", "steam://run/570//a/b?c&d=e#f+g/"},
    RunLink{"570", "-_.!~*'();/?:@&=+$,#", "steam://run/570//-_.!~*'();/?:@&=+$,#/"},
    RunLink{"570", "% \t\"<>\\^`{|}[]", "steam://run/570//%25%20%09%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D/"},
    RunLink{"570", "\xC3\xA9", "steam://run/570//%C3%A9/"}));

TEST(EncodeSteamArgs, EmptyStaysEmpty) { EXPECT_EQ(encodeSteamArgs(""), ""); }

}  // namespace
