// The message box and the shell open, against wine's real MessageBoxW and
// ShellExecuteW, with the test's own box driver on a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "lazy_windows.h"
#include "message_box.h"
#include "shell_windows.h"
#include "support_windows.h"

using namespace testing_support;

namespace {

// One row: the flags handed to showMessageBox, the button the driver presses, the code that must
// come back, and the buttons and icon the box must have.
struct BoxCase {
    std::uint32_t flags;
    int click;
    int result;
    bool yes, no, ok;
    const char* icon;
};

class RealBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealBox, ShowsButtonsAndIconAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    std::optional<Box> seen;
    // showMessageBox blocks until its box is closed, so the click has to come from another thread.
    // If no box turns up in 20 seconds, seen stays empty.
    std::thread driver([&] {
        seen = waitForBox(std::chrono::seconds(20));
        if (seen) clickBox(*seen, c.click);
    });
    // The bullet (U+2022) and arrow (U+2192) are three UTF-8 bytes each; they come back intact
    // only if the text is converted as UTF-8, not in the ANSI code page.
    const int result = showMessageBox("Branchlet", "Question \xE2\x80\xA2 \xE2\x86\x92 text", c.flags);
    // Joined before seen is read: the driver writes it, and destroying a joinable thread would end
    // the program.
    driver.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen->text, "Question \xE2\x80\xA2 \xE2\x86\x92 text");
    EXPECT_EQ(seen->yes, c.yes);
    EXPECT_EQ(seen->no, c.no);
    EXPECT_EQ(seen->ok, c.ok);
    EXPECT_EQ(seen->icon, c.icon);
}

// 36 is MB_YESNO (4) plus MB_ICONQUESTION (32); 16 and 64 are the error and information icons with
// the default OK button alone.
INSTANTIATE_TEST_SUITE_P(Flags, RealBox, ::testing::Values(
    BoxCase{36, IDYES, 6, true, true, false, "question"},
    BoxCase{36, IDNO, 7, true, true, false, "question"},
    BoxCase{16, IDOK, 1, false, false, true, "error"},
    BoxCase{64, IDOK, 1, false, false, true, "information"}));

TEST(Box, TextWithNulStillShowsABoxWithoutText) {
    std::optional<Box> seen;
    std::thread driver([&] {
        seen = waitForBox(std::chrono::seconds(20));
        if (seen) clickBox(*seen, IDOK);
    });
    // The length is explicit, 6 + 1 + 5 = 12, because a plain literal would end at the NUL and
    // never test it.
    const int result = showMessageBox("Branchlet", std::string("before\0after", 12), 64);
    driver.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(seen->text, "");
}

// Stands in for MessageBoxW. A plain function pointer carries no state, so the arguments land in
// statics; null is noted apart, since text and title store it as an empty string.
struct MessageBoxCall {
    static inline HWND owner;
    static inline bool textNull, titleNull;
    static inline std::wstring text, title;
    static inline UINT flags;
    static int WINAPI record(HWND o, LPCWSTR t, LPCWSTR c, UINT f) {
        owner = o, textNull = !t, titleNull = !c, text = t ? t : L"", title = c ? c : L"", flags = f;
        return 0;  // as when MessageBoxW fails
    }
};

TEST(Box, PassesNoOwnerAddsSetForegroundAndNullsNulTexts) {
    lazy::MessageBoxW.redirect(&MessageBoxCall::record);
    EXPECT_EQ(showMessageBox("Branchlet", "caf\xC3\xA9", 36), 0);
    EXPECT_EQ(MessageBoxCall::owner, nullptr);
    EXPECT_EQ(MessageBoxCall::flags, 36u | MB_SETFOREGROUND);
    EXPECT_EQ(MessageBoxCall::text, L"caf\u00e9");
    EXPECT_EQ(MessageBoxCall::title, L"Branchlet");
    // Only the title holds a NUL here, which shows that the two strings are judged separately.
    showMessageBox(std::string("B\0", 2), "t", 16);
    EXPECT_TRUE(MessageBoxCall::titleNull);
    EXPECT_FALSE(MessageBoxCall::textNull);
    EXPECT_EQ(MessageBoxCall::flags, 16u | MB_SETFOREGROUND);
    lazy::MessageBoxW.redirect(nullptr);
}

struct ShellCall {
    static inline std::uintptr_t result;
    static inline std::wstring verb, file;
    static inline bool fileNull, parametersNull, directoryNull;
    static inline int show;
    static HINSTANCE WINAPI record(HWND, LPCWSTR v, LPCWSTR f, LPCWSTR p, LPCWSTR d, INT s) {
        verb = v ? v : L"", file = f ? f : L"", fileNull = !f, parametersNull = !p, directoryNull = !d, show = s;
        return reinterpret_cast<HINSTANCE>(result);
    }
};

TEST(ShellOpen, SucceedsOnlyAbove32) {
    lazy::ShellExecuteW.redirect(&ShellCall::record);
    // ShellExecuteW reports success as a value above 32, so 33 and 32 sit on either side of the
    // limit. An empty message stands for success.
    const std::pair<std::uintptr_t, std::string> cases[] = {
        {33, ""}, {42, ""}, {32, "ShellExecuteW failed with code 32"}, {31, "ShellExecuteW failed with code 31"},
        {0, "ShellExecuteW failed with code 0"}};
    for (const auto& [result, message] : cases) {
        ShellCall::result = result;
        Status s = openShellURI("steam://run/570");
        EXPECT_EQ(s ? std::string() : s.error().message, message) << result;
    }
    // The statics keep the last call only, here the one that returned 0.
    EXPECT_EQ(ShellCall::verb, L"open");
    EXPECT_EQ(ShellCall::file, L"steam://run/570");
    EXPECT_TRUE(ShellCall::parametersNull && ShellCall::directoryNull);
    EXPECT_EQ(ShellCall::show, SW_SHOWNORMAL);
    (void)openShellURI(std::string("steam://\0x", 10));
    EXPECT_TRUE(ShellCall::fileNull);
    // The redirect outlives a test, and the tests below need the real ShellExecuteW.
    lazy::ShellExecuteW.redirect(nullptr);
}

TEST(ShellOpen, HandsTheLinkToTheRegisteredHandlerByteForByte) {
    registerSteamRecorder();
    const std::string link = "steam://run/570//-novid%20-console%22%5C/";
    Status opened = openShellURI(link);
    ASSERT_TRUE(opened) << opened.error().message;
    std::string log;
    // The handler runs as its own process and may write after openShellURI returns, so the log is
    // polled for up to 500 × 20 ms, ten seconds.
    for (int i = 0; i < 500 && log.empty(); ++i) {
        ::Sleep(20);
        log = readFile(recorderLogPath());
    }
    ASSERT_FALSE(log.empty());
    // Compared from the first tab on; the %20, %22 and %5C must arrive still encoded.
    EXPECT_EQ(log.substr(log.find('\t')), "\t1\t" + link + "\n");
}

TEST(ShellOpen, UnknownSchemeIsAnError) {
    Status s = openShellURI("nosuchscheme-branchlet-test://x");
    ASSERT_FALSE(s);
    // Only the prefix is checked, so the test doesn't depend on which code the system picks.
    EXPECT_TRUE(s.error().message.starts_with("ShellExecuteW failed with code ")) << s.error().message;
}

}  // namespace
