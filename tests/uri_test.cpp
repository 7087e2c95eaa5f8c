// Link validation: every example with a stated result, plus hostile rows.
#include "uri.h"

#include <gtest/gtest.h>

namespace {

const std::string kShape = "expected branchlet://run/<appid>?branch=<name>";
const std::string kBranchRule = " (allowed: letters, numbers, '.', '_', '-')";

struct Accepted {
    std::string link, appID, branch, args;
};

class AcceptedLink : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLink, YieldsRequest) {
    const Accepted& c = GetParam();
    auto r = ParseBranchletURI(c.link);
    ASSERT_TRUE(r.has_value()) << quote(c.link) << " -> " << r.error().message;
    EXPECT_EQ(r->AppID, c.appID);
    EXPECT_EQ(r->Branch, c.branch);
    EXPECT_EQ(r->Args, c.args);
}

INSTANTIATE_TEST_SUITE_P(Examples, AcceptedLink, ::testing::Values(
    Accepted{" branchlet://run/570?branch=beta\r\n", "570", "beta", ""},
    Accepted{"\xC2\xA0\xE3\x80\x80" "branchlet://run/570\xC2\x85", "570", "", ""},
    Accepted{"BRANCHLET://RUN/570", "570", "", ""},
    Accepted{"branchlet://570/beta", "570", "beta", ""},
    Accepted{"branchlet://570", "570", "", ""},
    Accepted{"branchlet://570?branch=beta", "570", "beta", ""},
    Accepted{"branchlet://run/570/beta?branch=main", "570", "main", ""},
    Accepted{"branchlet://run/570/beta?branch=%20", "570", "beta", ""},
    Accepted{"branchlet://run//570//beta/", "570", "beta", ""},
    Accepted{"branchlet://run/570/beta/extra", "570", "beta", ""},
    Accepted{"branchlet://run/570%2Fbeta", "570", "beta", ""},
    Accepted{"branchlet://run/0570", "0570", "", ""},
    Accepted{"branchlet://run/4294967296", "4294967296", "", ""},
    Accepted{"branchlet://run/570?branch=Beta.1_x-2", "570", "Beta.1_x-2", ""},
    Accepted{"branchlet://run/570?branch=" + std::string(64, 'a'), "570", std::string(64, 'a'), ""},
    Accepted{"branchlet://run/570?Branch=beta", "570", "", ""},
    Accepted{"branchlet://run/570?branch=beta&branch=other", "570", "beta", ""},
    Accepted{"branchlet://run/570?args=-novid+-console", "570", "", "-novid -console"},
    Accepted{"branchlet://run/570?args=a%0D%0Ab%00c", "570", "", "a  bc"},
    Accepted{"branchlet://run/570?args=++%09-x%20+", "570", "", "-x"},
    Accepted{"branchlet://run/570?args=a%09b", "570", "", "a\tb"},
    Accepted{"branchlet://user:pw@570/beta", "570", "beta", ""},
    Accepted{"branchlet://a-._~!$&'()*+,;=:%C3%A9@570/beta", "570", "beta", ""},
    Accepted{"branchlet://run/570#frag?branch=x", "570", "", ""},
    Accepted{"branchlet://run/570?branch=beta;x&args=-y", "570", "", "-y"},
    Accepted{"branchlet://run/570?args=%zz&args=-ok", "570", "", "-ok"},
    Accepted{"branchlet://run/570?branch=%zz&branch=beta", "570", "beta", ""},
    Accepted{"branchlet://run/570?branch=%E2%80%83beta%E2%80%83", "570", "beta", ""},
    Accepted{"branchlet://run/570?branch=beta&args=" + std::string(600, 'x'), "570", "beta",
             std::string(512, 'x')},
    // Around the cut: the trim sees the whole value, the cut comes after it.
    Accepted{"branchlet://run/570?args=" + std::string(511, 'a') + "%E3%80%80++", "570", "", std::string(511, 'a')},
    Accepted{"branchlet://run/570?args=" + std::string(511, 'a') + "%E3%80%80b", "570", "",
             std::string(511, 'a') + "\xE3"},
    Accepted{"branchlet://run/570?args=a" + std::string(600, '+') + "b", "570", "", "a" + std::string(511, ' ')},
    Accepted{"branchlet://run/570?args=a" + std::string(600, '+') + "%00%0A%E2%80%A8", "570", "", "a"},
    // NUL goes first, so the bytes around it can make a blank.
    Accepted{"branchlet://run/570?args=%E3%00%80%80x", "570", "", "x"}));

struct Refused {
    std::string link, message;
};

class RefusedLink : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedLink, GivesExactMessage) {
    const Refused& c = GetParam();
    auto r = ParseBranchletURI(c.link);
    ASSERT_FALSE(r.has_value()) << quote(c.link);
    EXPECT_EQ(r.error().message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Examples, RefusedLink, ::testing::Values(
    Refused{"branchlet://run", kShape},
    Refused{"branchlet://run/", kShape},
    Refused{"branchlet://steam/570", kShape},
    Refused{"branchlet:///570", kShape},
    Refused{"branchlet:run/570", kShape},
    Refused{"branchlet:/run/570", kShape},
    Refused{"branchlet://570:27015/beta", kShape},
    Refused{"branchlet://12345678901/beta", kShape},
    Refused{"branchlet://%E2%91%A0/beta", kShape},  // a non-ASCII digit is no AppID
    Refused{"branchlet://run/abc", "invalid Steam AppID \"abc\""},
    Refused{"branchlet://run/12345678901", "invalid Steam AppID \"12345678901\""},
    Refused{"branchlet://run/%C2%B9", "invalid Steam AppID \"\xC2\xB9\""},
    Refused{"branchlet://run/%FF%0A", "invalid Steam AppID \"\\xff\\n\""},
    Refused{"STEAM://run/570", "unsupported URI scheme \"steam\" (expected branchlet://)"},
    Refused{"570", "unsupported URI scheme \"\" (expected branchlet://)"},
    Refused{"", "unsupported URI scheme \"\" (expected branchlet://)"},
    Refused{"branchlet://run/570?branch=beta%20two", "invalid branch name \"beta two\"" + kBranchRule},
    Refused{"branchlet://run/570?branch=" + std::string(65, 'a'),
            "invalid branch name \"" + std::string(65, 'a') + "\"" + kBranchRule},
    Refused{"branchlet://run/570?branch=%22%5C%07%7F%C2%AD%F3%A0%80%81",
            "invalid branch name \"\\\"\\\\\\a\\x7f\\u00ad\\U000e0001\"" + kBranchRule},
    Refused{"branchlet://run/570/b%C3%A9ta", "invalid branch name \"b\xC3\xA9ta\"" + kBranchRule},
    Refused{"branchlet://run/abc?branch=bad%20one", "invalid Steam AppID \"abc\""},
    Refused{"branchlet://run/570?branch=bad!&args=-novid", "invalid branch name \"bad!\"" + kBranchRule},
    Refused{"branchlet://run/570\x01", "invalid URI: parse \"branchlet://run/570\\x01\": invalid control character in URL"},
    Refused{"branchlet://run/570?args=\x7f", "invalid URI: parse \"branchlet://run/570?args=\\x7f\": invalid control character in URL"},
    Refused{"branchlet://run/5%7", "invalid URI: parse \"branchlet://run/5%7\": invalid URL escape \"%7\""},
    Refused{"branchlet://run/570#%zz", "invalid URI: parse \"branchlet://run/570#%zz\": invalid URL escape \"%zz\""},
    Refused{"branchlet://570:27a/beta", "invalid URI: parse \"branchlet://570:27a/beta\": invalid port \":27a\" after host"},
    Refused{"branchlet://[::1/x", "invalid URI: parse \"branchlet://[::1/x\": missing ']' in host"},
    Refused{"branchlet://a b/570", "invalid URI: parse \"branchlet://a b/570\": invalid character \" \" in host name"},
    Refused{"branchlet://%41/570", "invalid URI: parse \"branchlet://%41/570\": invalid URL escape \"%41\""},
    Refused{"://run/570", "invalid URI: parse \"://run/570\": missing protocol scheme"},
    // User information holds RFC 3986's characters and escapes only, ASCII or not.
    Refused{"branchlet://us er@570", "invalid URI: parse \"branchlet://us er@570\": invalid userinfo"},
    Refused{"branchlet://\xC3\xA9@570/beta", "invalid URI: parse \"branchlet://\xC3\xA9@570/beta\": invalid userinfo"},
    Refused{"branchlet://\xA9@0", "invalid URI: parse \"branchlet://\\xa9@0\": invalid userinfo"},
    Refused{"branchlet://u%zz@570", "invalid URI: parse \"branchlet://u%zz@570\": invalid URL escape \"%zz\""},
    Refused{"1a:b", "invalid URI: parse \"1a:b\": first path segment in URL cannot contain colon"}));

TEST(SanitizeArgs, CutsAtByteLimitInsideACharacter) {
    std::string text(511, 'a');
    text += "\xC3\xA9";  // é straddles byte 512
    EXPECT_EQ(sanitizeArgs(text), std::string(511, 'a') + "\xC3");
    // The cut text is not trimmed again.
    EXPECT_EQ(sanitizeArgs(std::string(511, 'a') + "  b"), std::string(511, 'a') + " ");
}

TEST(SanitizeArgs, KeepsInvalidUtf8Bytes) {
    EXPECT_EQ(sanitizeArgs(" \xFF\r\n\xC3 "), "\xFF  \xC3");
}

TEST(NormalizeBranch, Examples) {
    for (const char* name : {"", "  Default ", "DEFAULT", "public", " \t "}) EXPECT_EQ(NormalizeBranch(name), "public") << name;
    EXPECT_EQ(NormalizeBranch(" Beta "), "Beta");
    EXPECT_EQ(NormalizeBranch("defaults"), "defaults");
}

TEST(SplitNonEmpty, DropsEmptyPiecesOnly) {
    EXPECT_EQ(splitNonEmpty("/570//beta/", '/'), (std::vector<std::string>{"570", "beta"}));
    EXPECT_TRUE(splitNonEmpty("", '/').empty());
    EXPECT_TRUE(splitNonEmpty("///", '/').empty());
    EXPECT_EQ(splitNonEmpty("a/ /b", '/'), (std::vector<std::string>{"a", " ", "b"}));
}

TEST(Patterns, AppIDAndBranch) {
    EXPECT_TRUE(appIDPattern("0"));
    EXPECT_TRUE(appIDPattern("4294967296"));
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
