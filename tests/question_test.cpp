// The questions of the launch flow and the display rule they show
// arguments and client-chosen branch names through.
#include "question.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "unicode.h"

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(DisplayText, MakesEveryCharacterSteamGetsVisible) {
    const std::pair<std::string, std::string> cases[] = {
        // Plain arguments and names are shown as they are.
        {"-novid -console", "-novid -console"},
        {"+connect 1.2.3.4:27015 \"quoted\"", "+connect 1.2.3.4:27015 \"quoted\""},
        {"", ""},
        // A backslash is doubled, so an escape in the text never looks like one of ours.
        {"C:\\cfg\\t.cfg", "C:\\\\cfg\\\\t.cfg"},
        // Controls, C1 controls, DEL and bytes that are not UTF-8.
        {"a\tb\x1b[2J\x7f\b\v\f", "a\\tb\\x1b[2J\\x7f\\b\\v\\f"},
        {"\xC2\x85|\xFF|\xE2\x82", "\\u0085|\\xff|\\xe2\\x82"},
        // Bidi controls, isolates, zero-width and other format characters.
        {"-novid \xE2\x80\xAE" "4.3.2.1 tcennoc+", "-novid \\u202e4.3.2.1 tcennoc+"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        {"a\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF" "b", "a\\u200b\\u200c\\u200d\\u2060\\ufeffb"},
        // Line and paragraph separators, private use, unassigned, other spaces.
        {"\xE2\x80\xA8\xE2\x80\xA9\xEE\x80\x80\xCD\xB8\xC2\xA0", "\\u2028\\u2029\\ue000\\u0378\\u00a0"},
        // Nothing outside ASCII is drawn as it is: letters of other scripts
        // (Hebrew reorders its neighbours, Cyrillic o looks like o),
        // combining marks, letters that draw as nothing or as a blank.
        {"caf\xC3\xA9", "caf\\u00e9"},
        {"800 < \xD7\x90 600", "800 < \\u05d0 600"},
        {"-n\xD0\xBEvid", "-n\\u043evid"},
        {"e\xCC\x81", "e\\u0301"},
        {"\xE3\x85\xA4\xE1\x85\x9F\xEF\xBE\xA0\xEF\xB8\x8F\xE2\xA0\x80", "\\u3164\\u115f\\uffa0\\ufe0f\\u2800"},
        {"\xF0\x9F\x98\x80\xEF\xBF\xBD", "\\U0001f600\\ufffd"},
        // A run of blanks is counted out; a lone blank stays a blank.
        {"a  b c", "a\\x20\\x20b c"},
        // A lone blank that would end up at a line's end or start is written out.
        {" x", "\\x20x"},
        {"x ", "x\\x20"},
    };
    for (const auto& [in, shown] : cases) EXPECT_EQ(displayText(in), shown) << shown;
}

TEST(DisplayText, NoLineIsLongerThanSixtyFourAndNoEscapeIsSplit) {
    // A 200-character word: hard breaks every 64 characters.
    const std::string word(200, 'w');
    EXPECT_EQ(displayText(word), repeat(std::string(64, 'w') + "\n", 3) + std::string(8, 'w'));

    // Sixty tabs: 16 escapes of two characters fill a line of 32 per line.
    EXPECT_EQ(displayText("-novid" + std::string(60, '\t') + "+connect 6.6.6.6"),
              "-novid" + repeat("\\t", 29) + "\n" + repeat("\\t", 31) + "+c\nonnect 6.6.6.6");

    // An escape that does not fit moves whole to the next line.
    EXPECT_EQ(displayText(std::string(62, 'a') + "\xE2\x80\xAE"), std::string(62, 'a') + "\n\\u202e");

    // A blank in the last column would vanish into the break.
    EXPECT_EQ(displayText(std::string(63, 'a') + " b"), std::string(63, 'a') + "\n\\x20b");
    EXPECT_EQ(displayText(std::string(62, 'a') + " b"), std::string(62, 'a') + " b");

    // 400 blanks: every one counted out, 16 to a line.
    const std::string shown = displayText("a" + std::string(400, ' ') + "b");
    EXPECT_EQ(shown, "a" + repeat("\\x20", 15) + "\n" + repeat(repeat("\\x20", 16) + "\n", 24) + repeat("\\x20", 1) + "b");

    // Whatever the input, every line fits and is printable ASCII.
    for (const std::string& text : {std::string(512, '\xFF'), repeat("\xE2\x80\xAE", 170), repeat("ab  ", 128),
                                    repeat("\xD7\x90\xD0\xBE", 128)}) {
        std::size_t start = 0;
        const std::string s = displayText(text);
        while (start <= s.size()) {
            std::size_t end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            EXPECT_LE(end - start, kDisplayLineWidth);
            for (std::size_t k = start; k < end; ++k) ASSERT_TRUE(s[k] >= 0x20 && s[k] < 0x7F) << s;
            start = end + 1;
        }
    }
}

TEST(DisplayText, LineCountAndTheLimitOfAQuestion) {
    EXPECT_EQ(displayLineCount(""), 0u);
    EXPECT_EQ(displayLineCount("-novid"), 1u);
    EXPECT_EQ(displayLineCount(std::string(65, 'w')), 2u);
    // 512 bytes of plain printable arguments take 8 lines; escapes take
    // four or six characters each.
    EXPECT_EQ(displayLineCount(std::string(512, 'x')), 8u);
    EXPECT_EQ(displayLineCount(std::string(256, '\xFF')), 16u);
    EXPECT_EQ(displayLineCount(std::string(512, '\xFF')), 32u);
    EXPECT_FALSE(argumentsRefusal({"570", "beta", std::string(256, '\xFF')}));
    EXPECT_FALSE(argumentsRefusal({"570", "", std::string(512, 'x')}));
    EXPECT_EQ(argumentsRefusal({"570", "", std::string(512, '\xFF')}).value_or(""),
              "The launch arguments are too long to show in full: they take 32 lines, and a question shows 16.\n\n"
              "Nothing was changed.");
    EXPECT_TRUE(argumentsRefusal({"570", "", std::string(257, '\xFF')}));
    EXPECT_TRUE(argumentsRefusal({"570", "", "a" + std::string(300, ' ') + "b"}));
}

// Reads a displayed text back: the line breaks go, every escape becomes
// what it stands for. Fails the test on anything no escape can produce.
std::string undisplay(std::string_view shown) {
    std::string out;
    auto hexValue = [&](std::size_t at, std::size_t digits) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = shown.at(at + k);
            v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return v;
    };
    for (std::size_t i = 0; i < shown.size();) {
        const char c = shown[i];
        if (c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        const char kind = shown.at(i + 1);
        const std::string_view simple = "\\\\a\ab\bf\fn\nr\rt\tv\v";
        if (const std::size_t at = simple.find(kind); at != std::string_view::npos && at % 2 == 0) {
            out += simple[at + 1];
            i += 2;
        } else if (kind == 'x') {
            out += static_cast<char>(hexValue(i + 2, 2));  // below 0x80 a character, above a raw byte
            i += 4;
        } else if (kind == 'u' || kind == 'U') {
            const std::size_t digits = kind == 'u' ? 4 : 8;
            unicode::appendUtf8(out, static_cast<char32_t>(hexValue(i + 2, digits)));
            i += 2 + digits;
        } else {
            ADD_FAILURE() << "unknown escape in " << shown;
            return out;
        }
    }
    return out;
}

TEST(DisplayText, CanAlwaysBeReadBackToExactlyWhatSteamGets) {
    // Texts made of pieces chosen to collide: blanks, backslashes, escapes
    // written literally, controls, format characters, bytes that are not
    // UTF-8, truncated sequences, long words.
    const std::string_view pieces[] = {" ", "  ", "\\", "\\t", "\\x20", "\\u202e", "\t", "\x1b", "\x7f", "a",
                                       "-novid", "\xE2\x80\xAE", "\xC2\x85", "\xC2\xA0", "\xFF", "\xE2\x82",
                                       "\xF0\x9F\x98\x80", "\xEE\x80\x80", "\"", "'", std::string_view("\0", 1),
                                       "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"};
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::uint32_t n = next() % 24; n > 0; --n) text += pieces[(next() >> 8) % std::size(pieces)];
        const std::string shown = displayText(text);
        ASSERT_EQ(undisplay(shown), text) << shown;
        std::size_t start = 0;
        for (std::size_t end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(shown.data() + start, end - start);
            ASSERT_FALSE(line.empty());
            ASSERT_NE(line.front(), ' ') << shown;  // a blank at a break would be invisible
            ASSERT_NE(line.back(), ' ') << shown;
        }
    }
}

TEST(Questions, TextsOfTheLaunchFlow) {
    const LaunchRequest plain{"570", "", "-novid -console"};
    EXPECT_EQ(argumentsQuestion(plain), "Launch Steam App 570 with arguments?\n\nArgs: -novid -console");
    EXPECT_EQ(argumentsQuestion({"570", "", "a\tb"}), "Launch Steam App 570 with arguments?\n\nArgs: a\\tb");

    const LaunchRequest beta{"570", "Default", ""};
    EXPECT_EQ(branchQuestion(beta, "beta"), "Switch App 570 from 'beta' to branch 'public' and launch?");
    EXPECT_EQ(branchQuestion({"570", "beta", "-x"}, "BETA"),
              "Launch App 570 (already on 'BETA')?\n\nLaunch arguments:\n-x");
    // A name the client chose is shown through the same rule.
    EXPECT_EQ(branchQuestion({"570", "beta", ""}, "pub\xE2\x80\xAElic\n"),
              "Switch App 570 from 'pub\\u202elic\\n' to branch 'beta' and launch?");

    EXPECT_TRUE(isOnBranch("public", "default"));
    EXPECT_TRUE(isOnBranch("", "DEFAULT"));
    EXPECT_TRUE(isOnBranch("Beta", "beta"));
    EXPECT_FALSE(isOnBranch("beta", "beta2"));
    // ASCII letters in either case, nothing else: the Kelvin sign folds to
    // "k" but is no "k".
    EXPECT_TRUE(isOnBranch("KEEP", "keep"));
    EXPECT_FALSE(isOnBranch("\xE2\x84\xAA" "eep", "keep"));
    EXPECT_FALSE(isOnBranch("\xC5\xBF" "taging", "staging"));
}

}  // namespace
