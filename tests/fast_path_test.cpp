// The fast paths against the table-driven code they stand in for: every
// code point through the character properties and the text rules, then a
// large set of generated links through the whole parser, message included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "link_reference.h"
#include "text.h"
#include "unicode.h"
#include "uri.h"

namespace {

std::string utf8(char32_t cp) {
    std::string out;
    unicode::appendUtf8(out, cp);
    return out;
}

// Where trimSpace's view starts and ends, so two views compare by position.
std::pair<std::size_t, std::size_t> span(std::string_view whole, std::string_view part) {
    return {static_cast<std::size_t>(part.data() - whole.data()), part.size()};
}

// Every code point, surrogates and values beyond U+10FFFF included (which
// no decoding yields, but the properties must still answer as the tables).
TEST(FastPaths, EveryCodePointAnswersAsTheTables) {
    for (char32_t cp = 0; cp <= 0x110000; ++cp) {
        ASSERT_EQ(unicode::isWhiteSpace(cp), unicode::tables::isWhiteSpace(cp)) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(unicode::isPrintable(cp), unicode::tables::isPrintable(cp)) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(unicode::simpleLowerCase(cp), unicode::tables::simpleLowerCase(cp)) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(unicode::simpleCaseFold(cp), unicode::tables::simpleCaseFold(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    }
    EXPECT_EQ(unicode::simpleCaseFold(0x212A), U'k');  // KELVIN SIGN
    EXPECT_TRUE(unicode::equalFold("\xE2\x84\xAA", "K"));
}

// Every character, one Unicode plane per test so that the planes run side
// by side (the sanitizer build takes minutes for all of them in a row).
class EveryCharacter : public ::testing::TestWithParam<int> {};

TEST_P(EveryCharacter, ThroughTheTextRules) {
    const char32_t first = static_cast<char32_t>(GetParam()) << 16, last = first | 0xFFFF;
    for (char32_t cp = first; cp <= last; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string c = utf8(cp);
        // Ends of a text: the character alone, between blanks, after an
        // invalid byte and beside a character that is never white space.
        for (const std::string& text : {c, " " + c + "\t", "\x80" + c, c + c + "x" + c, "\xE2\x80" + c}) {
            ASSERT_EQ(span(text, unicode::trimSpace(text)), span(text, reference::trimSpace(text))) << quote(text);
            ASSERT_EQ(unicode::toLower(text), reference::toLower(text)) << quote(text);
            ASSERT_TRUE(unicode::equalLower(text, reference::toLower(text))) << quote(text);
            ASSERT_EQ(quote(text), reference::quote(text)) << quote(text);
        }
        const std::string folded = utf8(unicode::tables::simpleCaseFold(cp));
        for (const std::string& other : {folded, std::string("k"), std::string("K"), "a" + folded, c + "\xC3"})
            ASSERT_EQ(unicode::equalFold(c, other), reference::equalFold(c, other)) << quote(c) << " " << quote(other);
        ASSERT_FALSE(unicode::equalLower(c, reference::toLower(c) + "x")) << quote(c);
    }
}
INSTANTIATE_TEST_SUITE_P(Plane, EveryCharacter, ::testing::Range(0, 0x11));

// Every text of up to three bytes from the bytes that make UTF-8 hard:
// lone and stray continuation bytes, truncated and overlong sequences.
TEST(FastPaths, BrokenUtf8AnswersAsTheTables) {
    const std::vector<std::string> bytes = {" ", "a", "K", "\x80", "\x85", "\xA0", "\xBF", "\xC0", "\xC2", "\xDF",
                                            "\xE0", "\xE1", "\xE2", "\xE3", "\xED", "\xF0", "\xF4", "\xF5", "\xFF",
                                            "\x9A", "\x81", "\x9F", "\x84", "\xAA"};
    for (const auto& a : bytes)
        for (const auto& b : bytes)
            for (const auto& c : bytes) {
                const std::string text = a + b + c;
                ASSERT_EQ(span(text, unicode::trimSpace(text)), span(text, reference::trimSpace(text))) << quote(text);
                ASSERT_EQ(unicode::toLower(text), reference::toLower(text)) << quote(text);
                ASSERT_EQ(quote(text), reference::quote(text)) << quote(text);
                ASSERT_EQ(unicode::equalFold(text, a + c), reference::equalFold(text, a + c)) << quote(text);
            }
}

// Links put together from the pieces that decide how one is read, so that
// every check of the parser is reached with and without its neighbours.
class LinkMaker {
public:
    explicit LinkMaker(std::uint32_t seed) : random_(seed) {}

    std::string link() {
        std::string out;
        maybe(out, 0.3, kSpace, 3);
        pick(out, kScheme);
        if (chance(0.9)) pick(out, {"://", "://", "://", ":", ":/", ":///", "//"});
        if (chance(0.2)) {
            several(out, kUser, 3);
            out += '@';
        }
        several(out, kHost, 2);
        if (chance(0.15)) pick(out, {":", ":27015", ":x", ":1:2"});
        for (int n = count(4); n > 0; --n) {
            out += '/';
            several(out, kSegment, 2);
        }
        if (chance(0.7)) {
            out += '?';
            for (int n = count(4); n > 0; --n) {
                if (n > 0 && !out.ends_with('?')) pick(out, {"&", "&", "&", ";", "&&"});
                several(out, kKey, 1);
                if (chance(0.9)) out += '=';
                several(out, kValue, 3);
            }
        }
        if (chance(0.1)) {
            out += '#';
            several(out, kSegment, 2);
        }
        maybe(out, 0.3, kSpace, 3);
        if (chance(0.02)) pick(out, {"\x01", "\x7f", "\n", "\t"});
        return out;
    }

private:
    using Pieces = std::vector<std::string>;
    const Pieces kSpace = {" ", "\t", "\r\n", "\xC2\x85", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xE1\x9A\x80",
                           "\x0b", "\xE2\x80", "\x80", "\xE2\x80\x8B"};
    const Pieces kScheme = {"branchlet", "BRANCHLET", "Branchlet", "steam", "", "b", "1a", "branch\xE2\x84\xAAlet",
                            "branchle\xC5\xBF", "+x", "branchlet+x", "branchlet."};
    const Pieces kUser = {"user", "pw", ":", "%41", "%zz", " ", "\xC3\xA9", "\xA9", "-._~", "!$&'()*+,;=", "@", "[", "%"};
    const Pieces kHost = {"run", "570", "RUN", "Run", "0570", "12345678901", "4294967296", "", "[::1]", "[::1", "]", "a b",
                          "%41", "%C3%A9", "%25", "%E2%91%A0", "\xC3\xA9", "steam", "r%75n", "\xC4\xB0", ".", "-", "~"};
    const Pieces kSegment = {"570", "beta", "Beta.1_x-2", "", "default", "a%2Fb", "%2F", "%20", "%zz", "%4", "+", "abc",
                             "b%C3%A9ta", "%FF%0A", "12345678901", "run", "%C2%B9", "\xC2\xA0", " ", "%E2%80%83", "..",
                             ":", "@", "%2f"};
    const Pieces kKey = {"branch", "args", "branch", "Branch", "branc%68", "br%61nch", "branch+", "%62ranch", "args%3D", "", "x",
                         "ar%zzgs", "a+rgs"};
    const Pieces kValue = {"beta", "main", "%20", "-novid", "+", "-console", "%0D%0A", "%00", "%zz", "%4", "%E2%80%83",
                           "default", "beta%20two", "a", std::string(70, 'a'), "=", "%3D", "%26", "\xC3\xA9",
                           "%E2%80%AE", "%09", std::string(300, 'x'), "\xC2\xA0", ".", "_"};

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int count(int most) { return std::uniform_int_distribution<int>(0, most)(random_); }
    // The first three pieces of each list are the plain ones: they come
    // often enough that many links are accepted.
    void pick(std::string& out, const Pieces& pieces) {
        const std::size_t plain = std::min<std::size_t>(3, pieces.size());
        out += chance(0.6) ? pieces[std::uniform_int_distribution<std::size_t>(0, plain - 1)(random_)]
                           : pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random_)];
    }
    void several(std::string& out, const Pieces& pieces, int most) {
        for (int n = chance(0.7) ? 1 : 1 + count(most - 1); n > 0; --n) pick(out, pieces);
    }
    void maybe(std::string& out, double p, const Pieces& pieces, int most) {
        if (chance(p)) several(out, pieces, most);
    }

    std::mt19937 random_;
};

// The fast parser's answer for `link` is the table-driven one's, field by
// field or message for message; `accepted` says which it was.
void parsesAsTheReference(const std::string& link, bool& accepted) {
    const auto fast = ParseBranchletURI(link);
    const auto slow = reference::ParseBranchletURI(link);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << quote(link) << ": " << (fast ? slow : fast).error().message;
    accepted = fast.has_value();
    if (fast) {
        ASSERT_EQ(fast->AppID, slow->AppID) << quote(link);
        ASSERT_EQ(fast->Branch, slow->Branch) << quote(link);
        ASSERT_EQ(fast->Args, slow->Args) << quote(link);
        ASSERT_EQ(fast->argsCut, slow->argsCut) << quote(link);
    } else {
        ASSERT_EQ(fast.error().message, slow.error().message) << quote(link);
    }
}

TEST(FastPaths, GeneratedLinksParseAsTheTableDrivenParser) {
    LinkMaker maker(20261220);
    int accepted = 0;
    for (int n = 0; n < 200000; ++n) {
        bool fastAccepted = false;
        ASSERT_NO_FATAL_FAILURE(parsesAsTheReference(maker.link(), fastAccepted));
        accepted += fastAccepted;
    }
    // The set reaches both outcomes in bulk, not only refusals.
    EXPECT_GT(accepted, 10000);
    EXPECT_LT(accepted, 190000);
}

// Long pieces, around the lengths where the parser stops decoding a piece
// (a branch or AppID too long to be one, written with escapes) and where a
// long refused piece is quoted in parts (4 KiB): white space of every
// width at the ends, a character or a broken one straddling a part's end,
// '+' in the path and in the query, and long schemes and hosts.
TEST(FastPaths, LongPiecesAsTheTableDrivenParser) {
    const std::vector<std::size_t> kLengths = {60, 64, 65, 190, 191, 192, 193, 194, 4093, 4094, 4095, 4096, 4097, 9000};
    const std::vector<std::string> kAround = {"", "+", "%20", "%E3%80%80", "%C2%85", "%C2%A0+%09", "%00"};
    const std::vector<std::string> kMiddle = {"", "%C3%A9", "%E2%80", "%F0%9F%98%80", "\xC3", "%22%5C", "+"};
    auto times = [](std::string_view piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    std::vector<std::string> links;
    for (std::size_t n : kLengths) {
        for (const std::string& around : kAround) {
            const std::string pad = times(around, n / 8);
            for (const std::string& middle : kMiddle) {
                const std::string word = std::string(n, 'b') + middle + "b";
                links.push_back("branchlet://run/570?branch=" + pad + word + pad);
                links.push_back("branchlet://run/570?branch=" + pad + "beta" + pad + middle);
                links.push_back("branchlet://run/570/" + pad + word + pad + "?args=x");
                links.push_back("branchlet://run/" + pad + std::string(n, '1') + middle);
                links.push_back("branchlet://run/570?branch=" + pad + "&args=" + pad + middle + pad + word);
            }
        }
        links.push_back("branchlet://run/" + times("%31", n));
        links.push_back("branchlet://run/" + times("%31", n) + "/beta");
        links.push_back("branchlet://" + times("%C3%A9", n / 6) + "/beta");
        links.push_back("branchlet://" + std::string(n, '5') + "/beta");
        links.push_back(std::string(n, 'S') + "x://run/570");
        links.push_back("branchlet://run/570?" + times("args=%41+&", n / 10) + "branch=" + std::string(n, 'b'));
    }
    bool accepted = false;
    for (const std::string& link : links) ASSERT_NO_FATAL_FAILURE(parsesAsTheReference(link, accepted));
}

// Launch arguments that reach the 512-byte cut: the byte or character
// that straddles it, blanks, NUL and line breaks on both sides of it, and
// whether anything but blanks follows.
TEST(FastPaths, ArgumentsAroundTheCutAsTheTableDrivenParser) {
    const std::vector<std::string> kHead = {"", "++%E3%80%80", "%00%C2%85"};
    const std::vector<std::string> kMiddle = {"", "+", "%E3%80%80", "%E3%00%80%80", "%C2%85", "%C2", "%E2%80", "%00",
                                              "%0D%0A", "%FF", "b", "%C3%A9"};
    const std::vector<std::string> kTail = {"", "+", "++++%09", "b", "+b", "%E3%80%80b", "%E3%80", "%00",
                                            std::string(600, '+'), std::string(600, '+') + "b", "&args=x"};
    for (const std::string& head : kHead)
        for (std::size_t lead = 505; lead <= 514; ++lead)
            for (const std::string& middle : kMiddle)
                for (const std::string& tail : kTail) {
                    const std::string link = "branchlet://run/570?args=" + head + std::string(lead, 'a') + middle + tail;
                    const auto fast = ParseBranchletURI(link);
                    const auto slow = reference::ParseBranchletURI(link);
                    ASSERT_TRUE(fast && slow) << quote(link);
                    ASSERT_EQ(fast->Args, slow->Args) << quote(link);
                    ASSERT_EQ(fast->argsCut, slow->argsCut) << quote(link);
                }
}

}  // namespace
