// %q quoting, UTF-16 conversion and the Unicode rules.
#include "text.h"

#include <gtest/gtest.h>

#include "unicode.h"

namespace {

TEST(Quote, EscapesLikeTheMessagesNeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
        {"\xFF\xC3(\xED\xA0\x80\xC0\xAF", "\"\\xff\\xc3(\\xed\\xa0\\x80\\xc0\\xaf\""},  // invalid, surrogate, overlong
        {"\xE2\x82", "\"\\xe2\\x82\""},                                              // truncated sequence
        {"\xC2\x85\xC2\xA0\xC2\xAD", "\"\\u0085\\u00a0\\u00ad\""},                   // C1 control, NBSP, soft hyphen
        {"\xE2\x80\xA8\xEF\xBB\xBF", "\"\\u2028\\ufeff\""},
        {"\xEE\x80\x80\xF3\xA0\x80\x81\xF4\x8F\xBF\xBF", "\"\\ue000\\U000e0001\\U0010ffff\""},
        {"\xCD\xB8", "\"\\u0378\""},  // unassigned
        {"\xC3\xA9\xE2\x80\xA2\xF0\x9F\x98\x80\xCC\x81", "\"\xC3\xA9\xE2\x80\xA2\xF0\x9F\x98\x80\xCC\x81\""},
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD is printable
        {" ", "\" \""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(quote(in), out) << out;
}

// A value longer than a line of a box keeps its start and end and says how
// much was left out; escapes are never split and count as they are drawn.
TEST(Quote, WithinALineAValueKeepsItsStartAndEnd) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"beta", "\"beta\""},
        {std::string(64, 'b'), "\"" + std::string(64, 'b') + "\""},
        {std::string(3000, 'b'), "\"" + std::string(20, 'b') + "\"\xE2\x80\xA6(2960 characters left out)\xE2\x80\xA6\"" +
                                     std::string(20, 'b') + "\""},
        {"branchlet://run/570?args=" + std::string(1000000, 'y') + "\x01",
         "\"branchlet://run/570?\"\xE2\x80\xA6(999989 characters left out)\xE2\x80\xA6\"" + std::string(16, 'y') +
             "\\x01\""},
        {std::string(40, '\x1b'), "\"\\x1b\\x1b\\x1b\\x1b\\x1b\"\xE2\x80\xA6(30 characters left out)\xE2\x80\xA6"
                                  "\"\\x1b\\x1b\\x1b\\x1b\\x1b\""},
        {std::string(70, '\xFF'), "\"\\xff\\xff\\xff\\xff\\xff\"\xE2\x80\xA6(60 characters left out)\xE2\x80\xA6"
                                  "\"\\xff\\xff\\xff\\xff\\xff\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteWithin(c.text), c.shown) << c.text.substr(0, 80);
}

// What a console is given of a text from outside: nothing that drives the
// terminal, blanks that can be counted, paths and letters as they are.
TEST(ConsoleText, EscapesWhatWouldDriveTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\Steam\\steamclient64.dll", "C:\\Program Files\\Steam\\steamclient64.dll"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\a\\x1b[2J"},
        {"a\r\nb\tc\x7f", "a\\r\\nb\\tc\\x7f"},
        {"csi \xC2\x9B" "2J and \x9b", "csi \\u009b2J and \\x9b"},
        {"\"x\"  \"%1\"", "\"x\"\\x20\\x20\"%1\""},
        {" edge ", "\\x20edge\\x20"},
        {"caf\xC3\xA9 \xE2\x80\xAE" "evil", "caf\xC3\xA9 \\u202eevil"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(consoleText(text), shown) << text;
}

TEST(Hex, LowerCaseWithoutLeadingZeros) {
    EXPECT_EQ(hex(0), "0");
    EXPECT_EQ(hex(255), "ff");
    EXPECT_EQ(hex(0xDEADBEEF), "deadbeef");
}

TEST(Utf16, RoundTripsAndRefusesNul) {
    const std::string text = "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80";
    auto wide = toUtf16(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, u"caf\u00e9 \u2192 \U0001F600");
    EXPECT_EQ(fromUtf16(*wide), text);
    EXPECT_FALSE(toUtf16(std::string("a\0b", 3)));
    EXPECT_EQ(*toUtf16(""), u"");
    EXPECT_EQ(*toUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Unicode, TrimSpaceUsesWhiteSpaceProperty) {
    EXPECT_EQ(unicode::trimSpace(" \t\n\v\f\r\xC2\x85\xC2\xA0x y\xE2\x80\x83\xE3\x80\x80"), "x y");
    EXPECT_EQ(unicode::trimSpace("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // ZWSP is not White_Space
    EXPECT_EQ(unicode::trimSpace(" \xFF "), "\xFF");
    EXPECT_EQ(unicode::trimSpace("\xC2 "), "\xC2");  // a lone lead byte never swallows the blank as a pair
    EXPECT_EQ(unicode::trimSpace("   "), "");
}

TEST(Unicode, LowerCaseMapping) {
    EXPECT_EQ(unicode::toLower("--INSTALL"), "--install");
    EXPECT_EQ(unicode::toLower("\xC3\x89\xCE\xA3\xD0\x96"), "\xC3\xA9\xCF\x83\xD0\xB6");  // É Σ Ж
    EXPECT_EQ(unicode::toLower("\xE2\x84\xAA"), "k");          // KELVIN SIGN
    EXPECT_EQ(unicode::toLower("\xC4\xB0"), "i");              // İ maps simply to i
    EXPECT_EQ(unicode::toLower("\xC3\x9F"), "\xC3\x9F");       // ß has no simple lower case change
    EXPECT_EQ(unicode::toLower("A\xFF" "B"), "a\xFF" "b");
}

TEST(Unicode, CaseFoldComparison) {
    EXPECT_TRUE(unicode::equalFold("Branchlet", "bRANCHLET"));
    EXPECT_TRUE(unicode::equalFold("\xCF\x82", "\xCE\xA3"));      // final sigma folds to sigma
    EXPECT_TRUE(unicode::equalFold("\xE2\x84\xAA", "k"));          // KELVIN SIGN
    EXPECT_TRUE(unicode::equalFold("\xE1\xBA\x9E", "\xC3\x9F"));   // capital sharp s, simple fold
    EXPECT_FALSE(unicode::equalFold("\xC3\x9F", "ss"));            // full folding is not used
    EXPECT_FALSE(unicode::equalFold("abc", "ab"));
    EXPECT_TRUE(unicode::equalFold("\xFF", "\xFF"));
    EXPECT_FALSE(unicode::equalFold("\xFF", "\xFE"));
    EXPECT_FALSE(unicode::equalFold("\xC3", "\xC3\xA9"));
}

TEST(Unicode, Printable) {
    EXPECT_TRUE(unicode::isPrintable(' '));
    EXPECT_TRUE(unicode::isPrintable(0x4E00));   // inside a First/Last range of UnicodeData
    EXPECT_TRUE(unicode::isPrintable(0x1F600));
    EXPECT_FALSE(unicode::isPrintable(0x3000));  // other spaces are not
    EXPECT_FALSE(unicode::isPrintable(0xD800));
    EXPECT_FALSE(unicode::isPrintable(0x10FFFD));
}

}  // namespace
