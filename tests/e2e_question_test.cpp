// The real Branchlet.exe under wine: a question is answered only by a
// deliberate, informed Yes. It takes no input for its first moment, is
// answered only while it lies on the screen whole, draws every line of its
// text on one row, and a link that waits for the one-link-at-a-time turn
// calls the box that holds it to the front. Also the small mends made
// beside them: console writes that fail, one reading of the command line,
// and what an install clears and refuses.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <thread>

#include "support_windows.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::wstring kScheme = L"Software\\Classes\\branchlet";
const std::string kDidNotFit = "The question is too large to show in full on this screen.\n\nNothing was changed.";

std::wstring branchletExe() { return buildPath(L"Branchlet.exe"); }

// What reached the steam:// handler, as one text ("" when nothing did
// within `wait`).
std::string launched(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string log;
    while ((log = readFile(recorderLogPath())).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (log.empty()) return "";
    const std::size_t tab = log.rfind('\t');
    return log.substr(tab + 1, log.find('\n', tab) - tab - 1);
}

// The box as soon as it is shown, without the probes that waitForBox runs
// (they take time the pause must not lose).
HWND firstSight(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms)) {
        HWND box = ::FindWindowW(L"#32770", L"Branchlet");
        if (box && ::IsWindowVisible(box)) return box;
    }
    return nullptr;
}

bool buttonsEnabled(HWND box) { return ::IsWindowEnabled(::GetDlgItem(box, IDYES)) != FALSE; }

enum class Input { y, Y, altY, enter, click };
const char* name(Input input) {
    switch (input) {
        case Input::y: return "y";
        case Input::Y: return "Y";
        case Input::altY: return "Alt+Y";
        case Input::enter: return "Enter";
        case Input::click: return "a click on Yes";
    }
    return "?";
}

// Sends one input the way the system delivers a user's: a key to the
// window that has the keyboard focus in the box's thread (to the active
// window when none has it), as the key-down, the character the keyboard
// makes of it, and the key-up; a click as the button-down and -up at the
// middle of the Yes button, which is where the mouse sends them.
void send(HWND box, Input input) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(box, nullptr), &gui);
    HWND focus = gui.hwndFocus ? gui.hwndFocus : gui.hwndActive ? gui.hwndActive : box;
    if (input == Input::click) {
        HWND yes = ::GetDlgItem(box, IDYES);
        RECT r;
        ::GetClientRect(yes, &r);
        const LPARAM middle = MAKELPARAM(r.right / 2, r.bottom / 2);
        ::PostMessageW(yes, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::PostMessageW(yes, WM_LBUTTONUP, 0, middle);
        return;
    }
    const WPARAM key = input == Input::enter ? VK_RETURN : 'Y';
    const WPARAM character = input == Input::enter ? L'\r' : input == Input::Y ? L'Y' : L'y';
    const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    // With Alt down: the system's messages, bit 29 (the context code) set.
    const bool alt = input == Input::altY;
    const LPARAM down = 1 | (scan << 16) | (alt ? 1 << 29 : 0);
    ::PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
    ::PostMessageW(focus, alt ? WM_SYSCHAR : WM_CHAR, character, down);
    ::PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, 0xC0000001 | (scan << 16) | (alt ? 1 << 29 : 0));
}

// Ends a run that a failed assertion left with its box up.
struct Ends {
    Running& run;
    ~Ends() {
        if (run.process) finish(run, 0ms);
    }
};

class Question : public ::testing::Test {
protected:
    std::wstring localAppData;
    void SetUp() override {
        localAppData = freshFolder(L"q-" + wideText(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
        deleteTree(HKEY_CURRENT_USER, kScheme);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
        withdrawSteam();
        registerSteamRecorder();
    }
    void TearDown() override {
        deleteTree(HKEY_CURRENT_USER, kScheme);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
        withdrawSteam();
    }
};

// A key or click that was meant for the page, or one sent in the moment the
// box appears, answers nothing. Once the question takes input, only a click
// answers Yes: the letter Y, with or without Alt, answers nothing at all
// (Enter then answers No, the default), and Enter answers No.
TEST_F(Question, InputInItsFirstMomentAnswersNothing) {
    for (const Input input : {Input::y, Input::Y, Input::altY, Input::enter, Input::click}) {
        SCOPED_TRACE(name(input));
        ::DeleteFileW(recorderLogPath().c_str());
        Running run = start(branchletExe(), {L"branchlet://run/570?args=-novid"});
        ASSERT_TRUE(run.process);
        const Ends ends{run};
        HWND box = firstSight(20s);
        ASSERT_TRUE(box);
        const auto shown = std::chrono::steady_clock::now();
        for (const auto at : {0ms, 200ms, 500ms}) {
            std::this_thread::sleep_until(shown + at);
            // Sent while the buttons are disabled, it is taken before the
            // pause can end: the box handles posted messages before timers.
            EXPECT_FALSE(buttonsEnabled(box)) << "the pause was over before the input at " << at.count() << " ms";
            send(box, input);
        }
        // The question is still there, unanswered, and takes input at last.
        ASSERT_TRUE(waitForInput(box, 20s)) << "the box was answered during its pause";
        EXPECT_TRUE(::IsWindowVisible(box));
        EXPECT_EQ(::WaitForSingleObject(run.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(launched(0ms), "");

        send(box, input);
        // Taken in order: had the letter answered, Enter would find no box.
        if (input != Input::enter && input != Input::click) send(box, Input::enter);
        EXPECT_EQ(finish(run, 20s), 0);
        EXPECT_EQ(launched(input == Input::click ? 10000ms : 1000ms),
                  input == Input::click ? "steam://run/570//-novid/" : "");
    }
}

// The interactive setup's question pauses as the launch flow's do.
TEST_F(Question, TheSetupQuestionPausesToo) {
    ASSERT_EQ(runExe(branchletExe(), {L"--install"}).status, 0);
    Running run = start(localAppData + L"\\Branchlet\\Branchlet.exe", {});
    const Ends ends{run};
    HWND box = firstSight(20s);
    ASSERT_TRUE(box);
    EXPECT_FALSE(buttonsEnabled(box));
    send(box, Input::y);
    ASSERT_TRUE(waitForInput(box, 20s)) << "the setup question was answered during its pause";
    Box seen;
    seen.window = box;
    clickBox(seen, IDNO);
    EXPECT_EQ(finish(run, 20s), 0);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kScheme));
}

// Each line of the question is drawn on one row, whatever its characters'
// widths: the widest letters of common fonts, and ordinary arguments.
TEST_F(Question, NoLineIsBrokenByTheBox) {
    const std::string args[] = {std::string(64, 'W'), std::string(64, '@'), std::string(64, 'M'),
                                "+connect 1.2.3.4:27015 -novid -console +exec autoexec.cfg -w 1920 -h 1080 +fps_max 144 "
                                "-high -nojoy +cl_showfps 1 -refresh 144"};
    for (const std::string& arg : args) {
        SCOPED_TRACE(arg);
        Running run = start(branchletExe(), {wideText("branchlet://run/570?args=" + arg)});
        const auto box = waitForBox(20s);
        ASSERT_TRUE(box);
        EXPECT_GE(box->lines(), 3);
        EXPECT_EQ(box->rows, box->lines()) << box->text;
        clickBox(*box, IDNO);
        EXPECT_EQ(finish(run, 20s), 0);
    }
}

// A question that does not lie on its monitor whole when the pause ends is
// closed unanswered, and the error box says why.
TEST_F(Question, ABoxMovedPartlyOffItsMonitorIsClosedAsNo) {
    Running run = start(branchletExe(), {L"branchlet://run/570?args=-novid"});
    HWND box = firstSight(20s);
    ASSERT_TRUE(box);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor));
    RECT r;
    ::GetWindowRect(box, &r);
    // Half of it past the right edge of the work area.
    ::SetWindowPos(box, nullptr, monitor.rcWork.right - (r.right - r.left) / 2, r.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < 500 && ::IsWindow(box); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(::IsWindow(box)) << "the question stayed up partly off the screen";
    const Outcome outcome = drive(run.process, {IDOK});
    EXPECT_EQ(finish(run, 20s), 1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, kDidNotFit);
    EXPECT_EQ(outcome.boxes[0].icon, "error");
    EXPECT_EQ(launched(500ms), "");
}

// The turn is a mutex in this session's namespace, named for this user.
std::wstring turnName() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
    std::wstring name = L"Local\\Branchlet.link." + std::wstring(sid ? sid : L"");
    ::LocalFree(sid);
    ::CloseHandle(token);
    return name;
}

// A link opened while a question is up calls that question to the front and
// makes it flash; the next question does not put its Yes where this one's
// was.
TEST_F(Question, ASecondLinkCallsTheFirstBoxToTheFront) {
    makeFakeSteam("current=\nset_active=1\n");
    Running first = start(branchletExe(), {L"branchlet://run/570?branch=beta"});
    const auto box = waitForBox(20s);
    ASSERT_TRUE(box);
    RECT firstYes;
    ::GetWindowRect(::GetDlgItem(box->window, IDYES), &firstYes);

    // The user has gone on working in another window.
    HWND other = ::CreateWindowExW(0, L"STATIC", L"elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    ::SetForegroundWindow(other);
    for (int i = 0; i < 100 && ::GetForegroundWindow() != other; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(::GetForegroundWindow(), other);
    static HMODULE probe = ::LoadLibraryW(buildPath(L"boxprobe.dll").c_str());
    const auto flashProbe =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(probe ? ::GetProcAddress(probe, "flashProbe") : nullptr));
    ASSERT_TRUE(flashProbe);
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, flashProbe, probe,
                                     ::GetWindowThreadProcessId(box->window, nullptr));
    ASSERT_TRUE(hook);
    auto flashes = [&] { return reinterpret_cast<UINT_PTR>(::GetPropW(box->window, L"BranchletTestFlashes")); };
    // Whether its pause ends before the user went elsewhere or after,
    // nothing about that brings it forward or flashes it; the second link
    // finds it as a user who came back later would: taking input, behind
    // another window.
    ASSERT_TRUE(waitForInput(box->window, 20s));
    EXPECT_EQ(flashes(), 0u);
    EXPECT_EQ(::GetForegroundWindow(), other);

    Running second = start(branchletExe(), {L"branchlet://run/570?branch=alpha"});
    ASSERT_TRUE(second.process);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((::GetForegroundWindow() != box->window || flashes() == 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(::GetForegroundWindow(), box->window) << "the first box did not come to the front";
    EXPECT_GT(flashes(), 0u) << "the first box did not flash";
    ::UnhookWindowsHookEx(hook);
    ::DestroyWindow(other);
    int shown = 0;
    for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, L"#32770", L"Branchlet"));) shown += ::IsWindowVisible(w) != 0;
    EXPECT_EQ(shown, 1) << "the waiting link showed a box of its own";

    clickBox(*box, IDYES);
    ASSERT_TRUE(waitForNoBox(10s));
    const auto next = waitForBox(20s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "Switch App 570 from 'beta' to branch 'alpha' and launch?");
    RECT nextYes, overlap;
    ::GetWindowRect(::GetDlgItem(next->window, IDYES), &nextYes);
    EXPECT_FALSE(::IntersectRect(&overlap, &nextYes, &firstYes)) << "the second Yes lies where the first one was";
    clickBox(*next, IDNO);
    EXPECT_EQ(finish(first, 20s), 0);
    EXPECT_EQ(finish(second, 20s), 0);
}

// A link that waits for a turn nobody gives back: when the holder shows no
// box (a hung call, a squatter) the link says at once that Branchlet is
// busy; while the holder shows its box, the link waits for its bound (five
// minutes; four seconds in the test build of the program) and then gives
// up with an error box. Steam is left untouched either way.
TEST_F(Question, ASquattedTurnSaysSoInABox) {
    const struct {
        bool holderShowsABox;
        const char* text;
        const char* icon;
    } cases[] = {
        {false,
         "Branchlet is still busy with another link.\n\n"
         "This link was not opened, and nothing was changed. Open it again once the other link is done.",
         "information"},
        {true, "This link waited 5 minutes for another branchlet:// link to be handled.\n\nNothing was changed.",
         "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holderShowsABox ? "a holder with a box" : "a holder without a box");
        const FakeSteam steam = makeFakeSteam("current=\nset_active=1\n");
        // The squatter: another thread holds the turn and never gives it
        // back; its box is a dialog window marked as the holder's.
        HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr), release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread squatter([&] {
            HANDLE turn = ::CreateMutexW(nullptr, TRUE, turnName().c_str());
            HWND box = nullptr;
            if (c.holderShowsABox) {
                box = ::CreateWindowExW(0, L"#32770", L"holder", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100,
                                        nullptr, nullptr, nullptr, nullptr);
                ::SetPropW(box, L"Branchlet.HoldsTurn", reinterpret_cast<HANDLE>(1));
            }
            ::SetEvent(held);
            ::WaitForSingleObject(release, 60000);
            if (box) ::DestroyWindow(box);
            ::ReleaseMutex(turn);
            ::CloseHandle(turn);
        });
        ::WaitForSingleObject(held, 10000);
        const Outcome outcome =
            runExe(buildPath(L"Branchlet_short_turn.exe"), {L"branchlet://run/570?branch=beta"}, {IDOK});
        ::SetEvent(release);
        squatter.join();
        EXPECT_EQ(outcome.status, 1);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_EQ(outcome.boxes[0].text, c.text);
        EXPECT_EQ(outcome.boxes[0].icon, c.icon);
        EXPECT_TRUE(steam.journal().empty());
        ::CloseHandle(held);
        ::CloseHandle(release);
    }
}

// ---- the mends -------------------------------------------------------------

// Standard output into a pipe that nobody reads any more.
int statusWritingToAClosedPipe(const std::wstring& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!::CreatePipe(&reader, &writer, &inherit, 0)) return -2;
    ::CloseHandle(reader);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writer;
    si.hStdError = writer;
    std::wstring line = quoteArgument(branchletExe()) + L" " + args;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        ::CreateProcessW(branchletExe().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::CloseHandle(writer);
    if (!started) return -2;
    ::CloseHandle(pi.hThread);
    Running run;
    run.process = pi.hProcess;
    return finish(run, 20s);
}

TEST_F(Question, AFailedWriteToStandardOutputIsStatus1) {
    EXPECT_EQ(statusWritingToAClosedPipe(L"--help"), 1);
    EXPECT_EQ(statusWritingToAClosedPipe(L"--version"), 1);
    // The same commands succeed when their output arrives.
    EXPECT_EQ(runExe(branchletExe(), {L"--version"}).status, 0);
}

// The options and the link are read from the command line by one reader:
// whatever it makes of the first argument, the other never reads it as
// something else. "<exe>"--install "<link>" (text glued to the program's
// name is part of it) and --inst""all (quotes inside an argument are kept
// as written) are links, and install nothing.
TEST_F(Question, OptionsAndTheLinkComeFromOneReadingOfTheCommandLine) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"\"" + branchletExe() + L"\"--install \"branchlet://run/570?args=-x\"",
         "Launch Steam App 570 with arguments?\n\nArgs: -x"},
        {L"\"" + branchletExe() + L"\" --inst\"\"all \"branchlet://run/570?args=-x\"",
         "Unknown option \"--inst\\\"\\\"all\". See Branchlet.exe --help."},
    };
    for (const auto& [commandLine, text] : cases) {
        std::wstring line = commandLine;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(::CreateProcessW(branchletExe().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &si, &pi));
        ::CloseHandle(pi.hThread);
        const Outcome outcome = drive(pi.hProcess, {IDNO});
        Running run;
        run.process = pi.hProcess;
        finish(run, 20s);
        ASSERT_EQ(outcome.boxes.size(), 1u) << narrowText(line);
        EXPECT_EQ(outcome.boxes[0].text, text);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme)) << narrowText(line);
    }
}

// An install rewrites the scheme's key whole: nothing another program left
// in it can route links elsewhere.
TEST_F(Question, AnInstallClearsTheSchemeKeyFirst) {
    setString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"DelegateExecute",
              L"{00000000-0000-0000-0000-000000000000}");
    setString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\ddeexec", L"", L"[open(\"%1\")]");
    setString(HKEY_CURRENT_USER, kScheme + L"\\shell\\runas\\command", L"", L"C:\\elsewhere.exe \"%1\"");
    setString(HKEY_CURRENT_USER, kScheme + L"\\shell", L"", L"runas");
    const Outcome outcome = runExe(branchletExe(), {L"--install"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::wstring target = localAppData + L"\\Branchlet\\Branchlet.exe";
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"").value_or(L""),
              L"\"" + target + L"\" \"%1\"");
    EXPECT_FALSE(getString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"DelegateExecute"));
    EXPECT_FALSE(getString(HKEY_CURRENT_USER, kScheme + L"\\shell", L""));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\ddeexec"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme + L"\\shell\\runas"));
}

// The shell would expand %1 (or %L, %*) inside the program's own path in
// the registered command, and no link would ever arrive.
TEST_F(Question, AnInstallPathHoldingAPercentSignIsRefused) {
    const std::wstring folder = freshFolder(L"per%1cent");
    const Outcome outcome = runExe(branchletExe(), {L"--install"}, {IDOK}, {{L"LOCALAPPDATA", folder}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text,
              "Install failed:\n\nthe install path holds a '%', which the shell would take for a placeholder in the "
              "command for links; set LOCALAPPDATA to a folder without '%'");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
    EXPECT_FALSE(fileExists(folder + L"\\Branchlet\\Branchlet.exe"));
}

}  // namespace
