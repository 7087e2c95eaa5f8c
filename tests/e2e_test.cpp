// The real Branchlet.exe under wine, the way a user meets it: started from
// the command line or by the shell for a clicked link, its boxes answered
// by the driver, the simulated Steam client journalling what it was asked,
// and the recorder standing in for Steam's steam:// handler.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <thread>

#include "support_windows.h"
#include "text.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The path carries no hive because the tests use it under two: HKEY_CURRENT_USER, where an install
// registers the scheme, and HKEY_LOCAL_MACHINE, where install() mirrors it for wine's shell.
// Cleanup therefore has to name both.
const std::wstring kScheme = L"Software\\Classes\\branchlet";
// What an install writes beside the scheme; each test starts without them.
const std::wstring kInstallKeys[] = {L"Software\\Classes\\Applications\\Branchlet.exe",
                                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Branchlet"};

// Opens a link through the shell as a browser hands it over; returns the
// started process, or null.
HANDLE shellOpen(const std::string& link) {
    // This copy has to live until ShellExecuteExW returns, because info.lpFile points into its
    // buffer.
    const std::wstring wlink = wideText(link);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without this flag the shell starts the program but hands back no process handle. The handle
    // then belongs to the caller, and exitStatus closes it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = wlink.c_str();
    info.nShow = SW_SHOWNORMAL;
    // The call can succeed without giving a process, so both results are tested. ADD_FAILURE only
    // records the failure, which is why callers still have to handle the null.
    if (!::ShellExecuteExW(&info) || !info.hProcess) {
        ADD_FAILURE() << "the shell did not start Branchlet for " << link << ": " << ::GetLastError();
        return nullptr;
    }
    return info.hProcess;
}

// Waits, bounded, for the process to end, and closes it; its exit status.
int exitStatus(HANDLE process) {
    // A run that hangs is ended after ten seconds with 99, a status no test here expects, so it
    // shows up as a wrong status instead of blocking the suite.
    if (::WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process, 99);
    DWORD status = 0;
    ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    return static_cast<int>(status);
}

// Starts the link, lets drive() answer the boxes with the given buttons in order, and only then
// collects the status, since exitStatus closes the handle drive() works on. If the shell started
// nothing, the failure is already recorded and an empty Outcome comes back.
Outcome openLink(const std::string& link, const std::vector<int>& clicks) {
    HANDLE process = shellOpen(link);
    if (!process) return {};
    Outcome outcome = drive(process, clicks);
    outcome.status = exitStatus(process);
    return outcome;
}

// Shown boxes titled "Branchlet", of any process.
int countBoxes() {
    int count = 0;
    // Each search resumes behind the box found last, and null both starts the walk and ends it.
    // "#32770" is the window class of Windows dialog boxes; a hidden match is passed over without
    // being counted.
    HWND box = nullptr;
    while ((box = ::FindWindowExW(nullptr, box, L"#32770", L"Branchlet"))) count += ::IsWindowVisible(box) != FALSE;
    return count;
}

// What reached the steam:// handler: (time, link) for each start.
std::vector<std::pair<std::uint64_t, std::string>> launches(std::chrono::milliseconds wait) {
    // Polls every 20 ms and returns as soon as anything is recorded, so a generous wait costs time
    // only when no launch comes. A test that expects no launch spends the whole wait. The loop
    // reads the record before it looks at the clock, so even a wait of zero reads it once.
    std::vector<std::pair<std::uint64_t, std::string>> found;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
        found = recordedLaunches();
        if (!found.empty()) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
}

std::wstring branchletExe() { return buildPath(L"Branchlet.exe"); }

// Gives each test its own LOCALAPPDATA folder, a registry without the scheme and no simulated
// client, so that no test depends on what another left behind. Programs started by a test inherit
// the LOCALAPPDATA set here unless the test passes its own value for the child.
class EndToEnd : public ::testing::Test {
protected:
    // target is the full path an install into localAppData must produce. The tests compare it with
    // the registered command and with the texts that name the location.
    std::wstring localAppData, target;

    void SetUp() override {
        localAppData = freshFolder(L"e2e-" + wideText(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        target = localAppData + L"\\Branchlet\\Branchlet.exe";
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
        deleteTree(HKEY_CURRENT_USER, kScheme);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
        for (const auto& key : kInstallKeys) deleteTree(HKEY_CURRENT_USER, key);
        // A test that makes no client must find Steam not running, as
        // SteamNotRunningIsAnErrorBoxForABranchLink relies on. So a client left by an earlier test
        // is withdrawn here as well as in TearDown.
        withdrawSteam();
        registerSteamRecorder();
    }
    void TearDown() override {
        // Locks come off before the trees are deleted, since a locked key makes the delete fail.
        // This runs even when an ASSERT ended the test early, and
        // RefusedRegistryGivesTheFailureBoxesAndStatuses ends with kScheme still locked.
        unlockKey(kScheme + L"\\locked");
        unlockKey(kScheme);
        deleteTree(HKEY_CURRENT_USER, kScheme);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
        withdrawSteam();
    }
    // --install from the build folder, then make the per-user registration
    // visible to wine's shell.
    void install() {
        // The helper returns void because the ASSERT macros leave a function with a plain return.
        // The output is compared as a whole, so one extra line printed by the install fails it
        // too.
        Outcome installed = runExe(branchletExe(), {L"--install"});
        ASSERT_EQ(installed.status, 0) << installed.err;
        ASSERT_EQ(installed.out, "Installed Branchlet protocol handler -> " + narrowText(target) + "\n");
        ASSERT_TRUE(installed.boxes.empty());
        mirrorClassesToMachine(L"branchlet");
    }
    std::optional<std::wstring> command() {
        // The empty value name asks for the key's default value, which is where the shell looks up
        // the command. Callers use value(), which throws and so fails the test when nothing is
        // registered.
        return getString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"");
    }
};

// ---- the launch flow ------------------------------------------------------

struct LinkCase {
    // One row of the table below. The name is only for the failure trace; the other fields are
    // either input for the run (link, scenario, clicks) or what must be observed afterwards
    // (boxes, status, switched, launched).
    const char* name;
    std::string link;
    std::string scenario;  // empty: Steam's library must never be loaded
    // One button for each expected box, in the order the boxes appear: a refused switch needs
    // IDYES for the question and then IDOK for the error box.
    std::vector<int> clicks;
    std::vector<Seen> boxes;
    // Declining a question is a normal end with status 0; the rows that end in an error box expect
    // 1.
    int status;
    // The terminating zero is part of the bytes: "beta" is 62 65 74 61 and then 00, written
    // "6265746100".
    std::string switched;  // bytes SetActiveBeta received, hex; empty: no call
    std::string launched;  // the steam:// link; empty: nothing launched
};

const std::string kNoSteam;
const std::string kSteamOnBeta = "current=beta\n";
// The client answers that the game is on no beta, which Branchlet presents as the branch 'public'.
// An empty name, "current=", is shown the same way in the switch rows.
const std::string kSteamOnPublic = "current_result=0\n";

// The base fixture's SetUp and TearDown run around every row, so each row installs afresh and
// starts with no scheme registered.
class LinkThroughTheShell : public EndToEnd, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkThroughTheShell, AsksWhatItMustAndHandsTheGameToSteam) {
    const LinkCase& c = GetParam();
    SCOPED_TRACE(c.name);
    // The shell can only resolve the link once the handler is registered, so the install has to
    // come before openLink.
    install();
    // Steam runs in every case; for a link without branch its library must
    // still never be loaded.
    const FakeSteam steam = makeFakeSteam(c.scenario);

    const Outcome outcome = openLink(c.link, c.clicks);
    EXPECT_EQ(outcome.status, c.status);
    // This has to be an ASSERT: the loop below indexes both lists by the expected count.
    ASSERT_EQ(outcome.boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_EQ(outcome.boxes[i].text, c.boxes[i].text);
        EXPECT_EQ(outcome.boxes[i].buttons, c.boxes[i].buttons);
        EXPECT_EQ(outcome.boxes[i].icon, c.boxes[i].icon);
    }

    const auto journal = steam.timedJournal();
    if (c.scenario.empty()) {
        EXPECT_TRUE(journal.empty()) << "Steam's library was loaded for a link without branch";
    } else {
        // Opened once, closed once, and never left loaded.
        int loads = 0, unloads = 0;
        // A load event carries more text after the word, as in "load SteamAppId=570 ...", so it is
        // matched by prefix, while "unload" is matched whole. The two cannot be confused, because
        // "unload" does not begin with "load".
        for (auto& [t, e] : journal) loads += e.starts_with("load"), unloads += e == "unload";
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(unloads, 1);
        ASSERT_FALSE(journal.empty());
        // With the unload last, no call reached the library after it was released. The entry's
        // time also serves as the moment the session closed in the delay check below.
        EXPECT_EQ(journal.back().second, "unload");
    }
    EXPECT_EQ(steam.switchedBytes(), c.switched);

    // Proving that nothing was launched always takes the full wait, so that is kept to one second.
    // An expected launch may take up to ten, which also leaves room for the pause after a switch.
    const auto links = launches(c.launched.empty() ? 1000ms : 10000ms);
    if (c.launched.empty()) {
        // The message is built only when the expectation fails, that is when links has an element,
        // so front() is never called on an empty list.
        EXPECT_TRUE(links.empty()) << "launched " << links.front().second;
    } else {
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].second, c.launched);
        // The delay is demanded only after a switch; the rows that launch without one have no
        // minimum wait.
        if (!c.switched.empty()) {
            // The launch comes no sooner than 1200 ms after the session closed.
            EXPECT_GE(links[0].first, journal.back().first + 12'000'000ull)
                << "waited only " << (links[0].first - journal.back().first) / 10000 << " ms";
        }
    }
}

// Used by the questions that name a branch. The question for a link without a branch puts "Args: "
// in front of the arguments on the same line instead.
const std::string kArgsParagraph = "\n\nLaunch arguments:\n";

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}
// Expected texts are UTF-8; the three escaped bytes are the arrow between "Properties" and
// "Betas".
const std::string kPrivateBeta =
    "\n\nIf this is a private beta, unlock it once in Steam (Properties \xE2\x86\x92 Betas) first.";

// Argument lines break at 64 characters, counted after escaping. In "sixty tabs", "-novid" and 29
// two-character "\t" fill the first line (6 + 58), 31 more and "+c" the second (62 + 2). A blank
// in a run is drawn as the four characters "\x20". So 240 blanks after "a" take 15, then 14 lines
// of 16, then one more beside "b": 16 lines, exactly the most a question shows. With 400 the
// middle part grows to 24 lines, 26 in all, and the link is refused.
INSTANTIATE_TEST_SUITE_P(QuestionTable, LinkThroughTheShell, ::testing::Values(
    LinkCase{"no branch, no arguments: no question", "branchlet://run/570", kNoSteam, {}, {}, 0, "",
             "steam://run/570"},
    LinkCase{"no branch, arguments, Yes", "branchlet://run/570?args=-novid+-console", kNoSteam, {IDYES},
             {{"Launch Steam App 570 with arguments?\n\nArgs: -novid -console", "yes,no", "question"}}, 0, "",
             "steam://run/570//-novid%20-console/"},
    LinkCase{"no branch, arguments, No", "branchlet://run/570?args=-novid", kNoSteam, {IDNO},
             {{"Launch Steam App 570 with arguments?\n\nArgs: -novid", "yes,no", "question"}}, 0, "", ""},
    LinkCase{"already on the branch in another case: no question", "BRANCHLET://run/570/Beta", kSteamOnBeta, {}, {}, 0,
             "", "steam://run/570"},
    LinkCase{"default while Steam reports no beta", "branchlet://570?branch=default", kSteamOnPublic, {}, {}, 0, "",
             "steam://run/570"},
    LinkCase{"already on the branch with arguments", "branchlet://run/570?branch=beta&args=-novid", "current=BETA\n",
             {IDYES}, {{"Launch App 570 (already on 'BETA')?" + kArgsParagraph + "-novid", "yes,no", "question"}}, 0,
             "", "steam://run/570//-novid/"},
    LinkCase{"switch, no arguments", "branchlet://run/570?branch=beta", "current=\nset_active=1\n", {IDYES},
             {{"Switch App 570 from 'public' to branch 'beta' and launch?", "yes,no", "question"}}, 0, "6265746100",
             "steam://run/570"},
    LinkCase{"switch to default shows and sends public", "branchlet://run/570?branch=Default&args=-x",
             "current=beta\nset_active=1\n", {IDYES},
             {{"Switch App 570 from 'beta' to branch 'public' and launch?" + kArgsParagraph + "-x", "yes,no",
               "question"}},
             0, "7075626c696300", "steam://run/570//-x/"},
    LinkCase{"switch declined: nothing switched or launched", "branchlet://run/570/beta", "current=alpha\nset_active=1\n",
             {IDNO}, {{"Switch App 570 from 'alpha' to branch 'beta' and launch?", "yes,no", "question"}}, 0, "", ""},
    LinkCase{"switch refused, branches listed", "branchlet://run/570/beta",
             "current=alpha\nset_active=0\nbeta=alpha|a|0|1\nbeta=|unnamed|0|2\nbeta=staging|s|0|3\n", {IDYES, IDOK},
             {{"Switch App 570 from 'alpha' to branch 'beta' and launch?", "yes,no", "question"},
              {"Steam rejected switching App 570 to branch 'beta'.\n\nAvailable unlocked branches:\n\xE2\x80\xA2 alpha\n"
               "\xE2\x80\xA2 staging" + kPrivateBeta,
               "ok", "error"}},
             1, "6265746100", ""},
    LinkCase{"switch refused, no branches", "branchlet://run/570/beta", "current=alpha\nset_active=0\n", {IDYES, IDOK},
             {{"Switch App 570 from 'alpha' to branch 'beta' and launch?", "yes,no", "question"},
              {"Steam rejected switching App 570 to branch 'beta'." + kPrivateBeta, "ok", "error"}},
             1, "6265746100", ""},
    LinkCase{"kept and encoded characters", "branchlet://570?args=a/b?c%26d=e%23f%2Bg%3B%25%22%5C%7C%09%3C%3E%5E%60%7B%7D%5B%5D",
             kNoSteam, {IDYES},
             {{"Launch Steam App 570 with arguments?\n\nArgs: a/b?c&d=e#f+g;%\"\\\\|\\t<>^`{}[]", "yes,no", "question"}}, 0,
             "", "steam://run/570//a/b?c&d=e#f+g;%25%22%5C%7C%09%3C%3E%5E%60%7B%7D%5B%5D/"},
    // What the box shows is what Steam gets: nothing the page chose is drawn
    // raw, and no line outgrows the box.
    LinkCase{"sixty tabs", "branchlet://run/570?branch=beta&args=-novid" + repeat("%09", 60) + "%2Bconnect+6.6.6.6",
             "current=\nset_active=1\n", {IDYES},
             {{"Switch App 570 from 'public' to branch 'beta' and launch?" + kArgsParagraph + "-novid" +
                   repeat("\\t", 29) + "\n" + repeat("\\t", 31) + "+c\nonnect 6.6.6.6",
               "yes,no", "question"}},
             0, "6265746100", "steam://run/570//-novid" + repeat("%09", 60) + "+connect%206.6.6.6/"},
    LinkCase{"right-to-left override", "branchlet://run/570?args=-novid%20%E2%80%AE4.3.2.1%20tcennoc%2B", kNoSteam,
             {IDYES}, {{"Launch Steam App 570 with arguments?\n\nArgs: -novid \\u202e4.3.2.1 tcennoc+", "yes,no", "question"}},
             0, "", "steam://run/570//-novid%20%E2%80%AE4.3.2.1%20tcennoc+/"},
    LinkCase{"control, separator and zero-width characters",
             "branchlet://run/570?args=a%08b%0Bc%0Cd%1Be%7Ff%C2%85g%E2%80%A8h%E2%80%A9i%E2%81%A6j%E2%80%8Bk%EF%BB%BF",
             kNoSteam, {IDNO},
             {{"Launch Steam App 570 with arguments?\n\nArgs: a\\bb\\vc\\fd\\x1be\\x7ff\\u0085g\\u2028h\\u2029i\\u2066j"
               "\\u200bk\\ufeff",
               "yes,no", "question"}},
             0, "", ""},
    LinkCase{"a 200-character word", "branchlet://run/570?args=" + std::string(200, 'w'), kNoSteam, {IDNO},
             {{"Launch Steam App 570 with arguments?\n\nArgs: " + repeat(std::string(64, 'w') + "\n", 3) + std::string(8, 'w'),
               "yes,no", "question"}},
             0, "", ""},
    LinkCase{"240 blanks", "branchlet://run/570?branch=beta&args=a" + std::string(240, '+') + "b", "current=beta\n",
             {IDNO},
             {{"Launch App 570 (already on 'beta')?" + kArgsParagraph + "a" + repeat("\\x20", 15) + "\n" +
                   repeat(repeat("\\x20", 16) + "\n", 14) + "\\x20b",
               "yes,no", "question"}},
             0, "", ""},
    // Arguments that take more lines than a question shows are refused
    // before Steam is touched.
    LinkCase{"400 blanks", "branchlet://run/570?branch=beta&args=a" + std::string(400, '+') + "b", kNoSteam, {IDOK},
             {{"The launch arguments are too long to show in full: they take 26 lines, and a question shows 16.\n\n"
               "Nothing was changed.",
               "ok", "error"}},
             1, "", ""},
    LinkCase{"Hebrew, Cyrillic, an invisible letter and a byte that is not UTF-8",
             "branchlet://run/570?args=800%20%3C%20%D7%90%20600%20-n%D0%BEvid%20%E3%85%A4%FF", kNoSteam, {IDNO},
             {{"Launch Steam App 570 with arguments?\n\nArgs: 800 < \\u05d0 600 -n\\u043evid \\u3164\\xff", "yes,no",
               "question"}},
             0, "", ""},
    // Branch names compare in ASCII letters only: the Kelvin sign folds to
    // "k" but is no "k", so the game is not already on "keep".
    LinkCase{"a Kelvin sign in the client's branch name", "branchlet://run/570?branch=keep",
             "current_hex=e284aa656570\nset_active=1\n", {IDYES},
             {{"Switch App 570 from '\\u212aeep' to branch 'keep' and launch?", "yes,no", "question"}}, 0, "6b65657000",
             "steam://run/570"},
    LinkCase{"a branch name the client chose", "branchlet://run/570?branch=beta", "current_hex=707562e280ae6c69630a\n",
             {IDNO}, {{"Switch App 570 from 'pub\\u202elic\\n' to branch 'beta' and launch?", "yes,no", "question"}}, 0, "",
             ""},
    // The shell writes "<exe>" "<link>": a link ending in a backslash must not
    // come out of the command line with a quote in its place.
    LinkCase{"a link ending in a backslash", "branchlet://run/570?args=-novid\\", kNoSteam, {IDYES},
             {{"Launch Steam App 570 with arguments?\n\nArgs: -novid\\\\", "yes,no", "question"}}, 0, "",
             "steam://run/570//-novid%5C/"},
    LinkCase{"a bad link never touches Steam", "branchlet://run/abc?branch=beta", kNoSteam, {IDOK},
             {{"invalid Steam AppID \"abc\"", "ok", "error"}}, 1, "", ""},
    LinkCase{"a bad branch is refused before Steam", "branchlet://run/570?branch=no%20way&args=-x", kNoSteam, {IDOK},
             {{"invalid branch name \"no way\" (allowed: letters, numbers, '.', '_', '-')", "ok", "error"}}, 1, "", ""}));

// Enter or Space on a question, as from a user who was typing in the page
// when the box took the foreground, declines once the question takes input
// (before that, nothing answers it at all: see the pause below).
TEST_F(EndToEnd, EnterOrSpaceOnAFreshQuestionLaunchesNothing) {
    install();
    for (const WORD key : {VK_RETURN, VK_SPACE}) {
        // The scenario would allow the switch, so if a key press were taken as Yes, both the
        // journal and the recorder would show it.
        const FakeSteam steam = makeFakeSteam("current=\nset_active=1\n");
        HANDLE process = shellOpen("branchlet://run/570?branch=beta&args=-novid");
        ASSERT_TRUE(process);
        const auto box = waitForBox(20s);
        ASSERT_TRUE(box);
        // A visible box is not yet a box that answers. A key posted too early would go unheeded,
        // the question would stay open, and exitStatus would have to kill the run.
        ASSERT_TRUE(waitForInput(box->window, 20s));
        // The key goes to the control that has the focus, as typing does:
        // the default button, No.
        GUITHREADINFO gui{sizeof gui};
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(box->window, nullptr), &gui);
        // gui was zeroed apart from its size field, so this check also catches a GetGUIThreadInfo
        // call that failed and filled in nothing.
        ASSERT_TRUE(gui.hwndFocus);
        EXPECT_EQ(gui.hwndFocus, ::GetDlgItem(box->window, IDNO));
        ::PostMessageW(gui.hwndFocus, WM_KEYDOWN, key, 1);
        ::PostMessageW(gui.hwndFocus, WM_KEYUP, key, 0xC0000001);
        // Status 0 shows that the key was taken as No and the run ended by itself; a key that did
        // nothing would end in the 99 of exitStatus.
        EXPECT_EQ(exitStatus(process), 0);
        EXPECT_EQ(countBoxes(), 0);
        // Events starting with "apps.32" are the ones the next test collects as switches. Other
        // calls are allowed here, since the question cannot name the current branch without asking
        // the client.
        for (const auto& event : steam.journal()) EXPECT_FALSE(event.starts_with("apps.32")) << event;
        EXPECT_TRUE(launches(1000ms).empty());
    }
}

// Two runs compete for one turn. The test must hold whichever of them wins, so it reads the winner
// from the first box and derives the rest from that.
TEST_F(EndToEnd, TwoLinksOpenedAtOnceAreHandledOneAfterTheOther) {
    install();
    const FakeSteam steam = makeFakeSteam("current=\nset_active=1\n");
    // Both runs are started before any box is answered, so they overlap. The two links ask for
    // different branches, which lets a box be matched to its link by its text.
    HANDLE runs[] = {shellOpen("branchlet://run/570?branch=beta"), shellOpen("branchlet://run/570?branch=alpha")};
    ASSERT_TRUE(runs[0] && runs[1]);

    const auto first = waitForBox(20s);
    ASSERT_TRUE(first);
    // The other run waits with no box of its own while this one is open.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(countBoxes(), 1);
    // The order in which the two processes reach their turn is not fixed by the order of the
    // starts, so nothing below may assume that runs[0] comes first.
    const bool betaFirst = first->text.find("'beta'") != std::string::npos;
    const std::string switchedTo = betaFirst ? "beta" : "alpha", then = betaFirst ? "alpha" : "beta";
    EXPECT_EQ(first->text, "Switch App 570 from 'public' to branch '" + switchedTo + "' and launch?");
    clickBox(*first, IDYES);
    // The next waitForBox could otherwise find the first box while it is still closing and take it
    // for the second.
    ASSERT_TRUE(waitForNoBox(10s));

    // The second reads Steam's branch afresh, after the first switched it.
    const auto second = waitForBox(20s);
    ASSERT_TRUE(second);
    // If beta went first, the texts run "from 'public' to branch 'beta'" and then "from 'beta' to
    // branch 'alpha'". A second run that had read the branch before waiting would still say
    // 'public'.
    EXPECT_EQ(second->text, "Switch App 570 from '" + switchedTo + "' to branch '" + then + "' and launch?");
    clickBox(*second, IDYES);
    EXPECT_EQ(exitStatus(runs[0]), 0);
    EXPECT_EQ(exitStatus(runs[1]), 0);
    std::vector<std::string> switched;
    for (const auto& event : steam.journal())
        if (event.starts_with("apps.32")) switched.push_back(event);
    // Exactly one switch for each accepted question: neither run skipped its own or repeated the
    // other's.
    EXPECT_EQ(switched.size(), 2u);
}

TEST_F(EndToEnd, ARunThatIsKilledLeavesItsTurnToTheNext) {
    install();
    // The test never reads the journal, so the returned object is dropped at once. The simulated
    // client has to go on working without it, because both runs still ask for the current branch.
    makeFakeSteam("current=\nset_active=1\n");
    HANDLE holder = shellOpen("branchlet://run/570?branch=beta");
    ASSERT_TRUE(holder);
    const auto box = waitForBox(20s);
    ASSERT_TRUE(box);
    // Started only after the holder's box is up, so it is certain which of the two runs has the
    // turn and which one waits.
    HANDLE waiter = shellOpen("branchlet://run/570?branch=alpha");
    ASSERT_TRUE(waiter);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(countBoxes(), 1);
    // The turn is a mutex in this session's namespace, named for this user.
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // GetTokenInformation writes a TOKEN_USER followed by the SID it points to, so the buffer
    // needs room for the longest SID as well. The alignment makes it valid to read the bytes as a
    // TOKEN_USER.
    alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid));
    // OpenMutexW never creates a mutex, so success proves that a running Branchlet made one under
    // exactly this name. It has to be tried while the runs are alive, because a mutex disappears
    // with its last handle. The handle is never waited on, so the test does not take the turn
    // itself.
    HANDLE turn = ::OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\Branchlet.link." + std::wstring(sid)).c_str());
    EXPECT_TRUE(turn) << narrowText(sid);
    if (turn) ::CloseHandle(turn);
    ::LocalFree(sid);
    ::CloseHandle(token);

    ::TerminateProcess(holder, 9);
    // The 9 confirms that the holder was ended by the test with its question still open. It could
    // not release the mutex, so Windows passes it on as abandoned, and the waiter has to accept
    // that as its turn.
    EXPECT_EQ(exitStatus(holder), 9);
    const auto next = waitForBox(20s);
    ASSERT_TRUE(next);
    // The branch is still 'public' because the holder died before its question was answered.
    EXPECT_EQ(next->text, "Switch App 570 from 'public' to branch 'alpha' and launch?");
    clickBox(*next, IDNO);
    EXPECT_EQ(exitStatus(waiter), 0);
    EXPECT_TRUE(launches(500ms).empty());
}

// Users start Branchlet from their Downloads folder, where a page may have
// saved DLLs named like the libraries a box pulls in.
TEST_F(EndToEnd, NoLibraryComesFromTheFolderTheExeRunsFrom) {
    const std::wstring downloads = freshFolder(L"downloads");
    // plain_box.exe is the control program: it runs from the same folder beside the same DLLs, to
    // show that they would be picked up.
    for (const wchar_t* exe : {L"Branchlet.exe", L"plain_box.exe"})
        ASSERT_TRUE(::CopyFileW(buildPath(exe).c_str(), (downloads + L"\\" + exe).c_str(), FALSE));
    // One DLL is copied under both names. A copy that gets loaded leaves a file named after itself
    // with ".loaded" added, which is what planted() looks for.
    for (const wchar_t* dll : {L"uxtheme.dll", L"imm32.dll"})
        ASSERT_TRUE(::CopyFileW(buildPath(L"planted.dll").c_str(), (downloads + L"\\" + dll).c_str(), FALSE));
    // Wine is told to prefer a native DLL of those names for both programs,
    // as Windows takes any DLL that is not a known one from the exe's folder
    // first. (WINEDLLOVERRIDES in a child's environment is not read; wine's
    // per-program registry settings are.)
    const std::wstring overrides = L"Software\\Wine\\AppDefaults\\";
    for (const wchar_t* exe : {L"Branchlet.exe", L"plain_box.exe"})
        for (const wchar_t* dll : {L"uxtheme", L"imm32"})
            setString(HKEY_CURRENT_USER, overrides + exe + L"\\DllOverrides", dll, L"native,builtin");
    // The settings belong to the user's registry and not to the fixture, so a destructor removes
    // them. It also runs when an ASSERT returns from the test early.
    struct Restore {
        std::wstring key;
        ~Restore() {
            for (const wchar_t* exe : {L"Branchlet.exe", L"plain_box.exe"}) deleteTree(HKEY_CURRENT_USER, key + exe);
        }
    } restore{overrides};
    // Empty, so both programs run with the unchanged environment; it is there to fill the last
    // argument of runExe.
    const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    auto planted = [&] {
        std::vector<std::wstring> loaded;
        for (const wchar_t* dll : {L"uxtheme.dll", L"imm32.dll"})
            if (fileExists(downloads + L"\\" + dll + L".loaded")) loaded.push_back(dll);
        return loaded;
    };

    // The control: a program that leaves the search as it is picks them up.
    const Outcome control = runExe(downloads + L"\\plain_box.exe", {}, {IDOK}, environment);
    ASSERT_EQ(control.boxes.size(), 1u);
    ASSERT_FALSE(planted().empty()) << "the planted DLLs would not be loaded at all; the test proves nothing";
    // The markers of the control run have to go first, or the check after Branchlet's run would
    // find them and blame Branchlet.
    for (const wchar_t* dll : {L"uxtheme.dll", L"imm32.dll"}) ::DeleteFileW((downloads + L"\\" + dll + L".loaded").c_str());

    // Branchlet shows its question, switches and launches, and loads none of
    // them, while Steam's library still finds its own dependency beside it.
    const FakeSteam steam = makeFakeSteamWithDependency("current=\nset_active=1\n");
    // The link goes straight on the command line, as nothing is installed in this test and the
    // program has to be the copy in the downloads folder.
    const Outcome outcome =
        runExe(downloads + L"\\Branchlet.exe", {L"branchlet://run/570?branch=beta&args=-novid"}, {IDYES}, environment);
    EXPECT_TRUE(planted().empty());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(steam.journal().front(), "load SteamAppId=570 SteamGameId=570 dependency=beside");
    const auto links = launches(10s);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, "steam://run/570//-novid/");
}

TEST_F(EndToEnd, InspectAsksAClientThatClaimsBillionsOfBranchesForAThousand) {
    // The claimed count is the largest signed 32-bit value, while only one branch is described.
    // The report's total=1 shows that it counts the branches actually returned and not the number
    // claimed.
    FakeSteam steam = makeFakeSteam("num_betas=2147483647\nbeta=only|one|0|7\n");
    const Outcome outcome = runExe(branchletExe(), {L"--inspect", L"570"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out,
              "AppID: 570\nSubscribed: true | Installed: false\nCurrent branch: public (isBeta=false)\n"
              "Betas: total=1 available=0 private=0\n  - only (build=7 flags=0x0) one\n");
    int asked = 0;
    // Each query for a single branch is one "apps.31" event, and adding the bool counts it.
    // Exactly 1000 shows that the loop is capped and also that a refused index does not end it
    // early.
    for (const auto& event : steam.journal()) asked += event.starts_with("apps.31");
    EXPECT_EQ(asked, 1000);
}

TEST_F(EndToEnd, SteamNotRunningIsAnErrorBoxForABranchLink) {
    install();
    // No client is made here and SetUp withdrew any earlier one, so the run fails before it can
    // ask a question; the single IDOK closes the error box.
    const Outcome outcome = openLink("branchlet://run/570?branch=beta", {IDOK});
    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, "Steam is not running. Please open Steam, sign in, and try again.");
    EXPECT_EQ(outcome.boxes[0].icon, "error");
    EXPECT_TRUE(launches(500ms).empty());
}

// ---- the command line ----------------------------------------------------

TEST_F(EndToEnd, InspectWithoutAppIDPrintsUsageAndNoBox) {
    const Outcome outcome = runExe(branchletExe(), {L"--inspect"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Usage: Branchlet.exe --inspect <appid>\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.boxes.empty());
}

TEST_F(EndToEnd, InspectReportLineByLine) {
    // A beta line reads name|description|flags|build, so "beta|...|255|4294967295" is reported as
    // build=4294967295 flags=0xff. The indexes count from zero: refuse_index=2 hits "hidden",
    // which drops out of the list and leaves total=3 of the four described.
    FakeSteam steam = makeFakeSteam(
        "current=beta\nsubscribed=1\ninstalled=570\navailable=2\nprivate=1\nbeta=public|Default branch|0|100\n"
        "beta=beta|Beta test \xE2\x80\xA2 new|255|4294967295\nbeta=hidden|refused|1|1\nbeta=nodesc||0|5\nrefuse_index=2\n");
    // Covers three rules at once: options match in any letter case, the AppID is kept as typed
    // with its leading zero, and further arguments are ignored.
    const Outcome outcome = runExe(branchletExe(), {L"--INSPECT", L"0570", L"ignored"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(outcome.out,
              "AppID: 0570\n"
              "Subscribed: true | Installed: true\n"
              "Current branch: beta (isBeta=true)\n"
              "Betas: total=3 available=2 private=1\n"
              "  - public (build=100 flags=0x0) Default branch\n"
              "  - beta (build=4294967295 flags=0xff) Beta test \xE2\x80\xA2 new\n"
              "  - nodesc (build=5 flags=0x0) \n");
    const auto journal = steam.journal();
    // The AppID must already be in the environment when the library is loaded, and in the form the
    // user typed, leading zero included.
    EXPECT_EQ(journal.front(), "load SteamAppId=0570 SteamGameId=0570");
    EXPECT_EQ(journal.back(), "unload");
}

TEST_F(EndToEnd, InspectGameWithoutBetasOrBranch) {
    // The available and private counts come from the client and are printed as given, even when
    // they contradict the total or are negative; only the total comes from the list.
    makeFakeSteam("current_result=0\nsubscribed=0\nnum_betas=0\navailable=3\nprivate=-1\n");
    const Outcome outcome = runExe(branchletExe(), {L"--inspect", L"730"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out,
              "AppID: 730\n"
              "Subscribed: false | Installed: false\n"
              "Current branch: public (isBeta=false)\n"
              "Betas: total=0 available=3 private=-1\n");
}

TEST_F(EndToEnd, InspectErrorsGoToStandardError) {
    // Only the first case gets as far as looking for Steam; the others are refused for the AppID
    // itself, be it empty, too long, signed or containing a blank. Control characters are escaped
    // in the message, so they cannot act on the console.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"570", "Error: Steam is not running. Please open Steam, sign in, and try again.\n"},
        {L"", "Error: invalid AppID \"\"\n"},
        {L"12345678901", "Error: invalid AppID \"12345678901\"\n"},
        {L"+570", "Error: invalid AppID \"+570\"\n"},
        {L"57\n0\x7f", "Error: invalid AppID \"57\\n0\\x7f\"\n"},
        {L"5 7", "Error: invalid AppID \"5 7\"\n"},
    };
    for (const auto& [appID, err] : cases) {
        const Outcome outcome = runExe(branchletExe(), {L"--inspect", appID});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, err);
        EXPECT_TRUE(outcome.boxes.empty());
    }
}

// What is written as an option but is none is an unknown option; anything
// else is a link.
TEST_F(EndToEnd, AnythingElseIsALinkAndFailsInAnErrorBox) {
    // Option names must match whole: one trailing blank turns "--install " into an unknown option.
    // Text that starts with "-" or "/" is judged as an option, and the rest, the empty argument
    // included, as a link.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"--install ", "Unknown option \"--install \". See Branchlet.exe --help."},
        {L"--install=yes", "Unknown option \"--install=yes\". See Branchlet.exe --help."},
        {L"/install", "Unknown option \"/install\". See Branchlet.exe --help."},
        {L"-\x1b[2J", "Unknown option \"-\\x1b[2J\". See Branchlet.exe --help."},
        {L"", "unsupported URI scheme \"\" (expected branchlet://)"},
        {L"steam://run/570", "unsupported URI scheme \"steam\" (expected branchlet://)"},
    };
    for (const auto& [arg, text] : cases) {
        // A valid --install follows each bad argument, so a program that went on to the next
        // argument would register the scheme and fail the check after the loop.
        const Outcome outcome = runExe(branchletExe(), {arg, L"--install"}, {IDOK});
        EXPECT_EQ(outcome.status, 1);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_EQ(outcome.boxes[0].text, text);
        EXPECT_EQ(outcome.boxes[0].icon, "error");
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));  // the second argument was ignored
}

TEST_F(EndToEnd, MixedCaseLinkReachesTheHandlerUnchanged) {
    registerSteamRecorder();
    const Outcome outcome = runExe(branchletExe(), {L"  BranchLet://RUN/0570?args=-NoVid\r\n", L"second"}, {IDYES});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, "Launch Steam App 0570 with arguments?\n\nArgs: -NoVid");
    const auto links = launches(10s);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, "steam://run/0570//-NoVid/");
}

// The shell starts a link's program only from a path of at most 248
// characters: an install there starts from a click, one a character
// further is refused before anything is copied or written. A LOCALAPPDATA
// that ends in a blank or a dot names a folder Windows cannot make.
TEST_F(EndToEnd, AnInstallTheShellCouldNotStartIsRefused) {
    // The install target is LOCALAPPDATA and "\\Branchlet\\Branchlet.exe" (24 characters).
    auto folderFor = [&](std::size_t targetLength) {
        // The p's fill what is left after the 24 characters of the program's part, the fixture's
        // folder and one separator. With a 60-character folder and a target of 248 that is 163: 60
        // + 1 + 163 + 24 = 248. The folder may be at most 223 characters long, or the unsigned
        // subtraction for 248 would wrap.
        return localAppData + L"\\" + std::wstring(targetLength - 24 - localAppData.size() - 1, L'p');
    };
    const std::string ends = "Install failed:\n\nLOCALAPPDATA environment variable ends in a blank or a dot, which "
                             "Windows does not keep at the end of a folder's name: ";
    const std::wstring longest = folderFor(248), tooLong = folderFor(249);
    const std::string tooLongTarget = narrowText(tooLong) + "\\Branchlet\\Branchlet.exe";
    // An empty refusal marks the one folder where the install must succeed and a click must then
    // start the installed program.
    const std::pair<std::wstring, std::string> cases[] = {
        {longest, ""},
        {tooLong, "Install failed:\n\nthe install path " + quoteWithin(tooLongTarget) +
                      " is 249 characters long, and Windows starts the program of a link only from a path of at most "
                      "248 characters; set LOCALAPPDATA to a folder with a shorter path"},
        {localAppData + L" ", ends + quoteWithin(narrowText(localAppData + L" "))},
        {localAppData + L".", ends + quoteWithin(narrowText(localAppData + L"."))},
    };
    for (const auto& [folder, refusal] : cases) {
        SCOPED_TRACE(narrowText(folder));
        ::CreateDirectoryW(folder.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str());
        const Outcome installed = runExe(branchletExe(), {L"--install"}, {IDOK});
        if (!refusal.empty()) {
            EXPECT_EQ(installed.status, 1);
            ASSERT_EQ(installed.boxes.size(), 1u);
            EXPECT_EQ(installed.boxes[0].text, refusal);
            // Together with the next check this shows that the refusal came first: no scheme key
            // was written and no Branchlet folder was made.
            EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
            EXPECT_EQ(::GetFileAttributesW((folder + L"\\Branchlet").c_str()), INVALID_FILE_ATTRIBUTES);
            continue;
        }
        ASSERT_EQ(installed.status, 0) << installed.err;
        mirrorClassesToMachine(L"branchlet");
        HANDLE process = shellOpen("branchlet://run/570");
        ASSERT_TRUE(process);
        EXPECT_EQ(exitStatus(process), 0);
        const auto links = launches(10s);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].second, "steam://run/570");
        // The rows share one SetUp, so the successful install is removed here; otherwise the
        // refused rows after it would find its scheme key.
        deleteTree(HKEY_CURRENT_USER, kScheme);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
    }
}

TEST_F(EndToEnd, InstallAndUninstallFromTheCommandLine) {
    install();
    EXPECT_EQ(readFile(target), readFile(branchletExe()));
    // The quotes around %1 keep the whole link in a single argument, and those around the path
    // allow for blanks in the folder's name.
    EXPECT_EQ(command().value(), L"\"" + target + L"\" \"%1\"");

    const Outcome removed = runExe(branchletExe(), {L"--UnInstall"}, {IDOK});
    EXPECT_EQ(removed.status, 0);
    ASSERT_EQ(removed.boxes.size(), 1u);
    EXPECT_EQ(removed.boxes[0].text, "Branchlet protocol handler (branchlet://) has been unregistered.");
    EXPECT_EQ(removed.boxes[0].icon, "information");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
    // Uninstalling removes the registration only; the copied program stays where it is.
    EXPECT_TRUE(fileExists(target));

    // nullopt takes the variable out of the child's environment altogether; the test's own
    // environment keeps it.
    const Outcome failed = runExe(branchletExe(), {L"--install"}, {IDOK}, {{L"LOCALAPPDATA", std::nullopt}});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    ASSERT_EQ(failed.boxes.size(), 1u);
    EXPECT_EQ(failed.boxes[0].text, "Install failed:\n\nLOCALAPPDATA environment variable is not set");
    EXPECT_EQ(failed.boxes[0].icon, "error");
}

TEST_F(EndToEnd, WithoutStandardHandlesConsoleTextsGoNowhere) {
    // As when Explorer starts it: the result line has nowhere to go, and the
    // run still succeeds; the usage line likewise leaves the status at 1.
    Running installed = start(branchletExe(), {L"--install"}, {}, /*redirect=*/false);
    // With no output to read, the status and the registered command are the only evidence that the
    // install worked.
    EXPECT_EQ(finish(installed), 0);
    EXPECT_EQ(command().value(), L"\"" + target + L"\" \"%1\"");
    Running usage = start(branchletExe(), {L"--inspect"}, {}, /*redirect=*/false);
    EXPECT_EQ(finish(usage), 1);
    EXPECT_FALSE(waitForBox(300ms));
}

const std::string kAskUninstall =
    "Branchlet is already installed and handling branchlet:// links.\n\nDo you want to uninstall the branchlet:// handler?";

// A key nobody may touch makes the registry refuse, as it really does.
TEST_F(EndToEnd, RefusedRegistryGivesTheFailureBoxesAndStatuses) {
    install();
    // One refusing subkey is enough to make the delete of the whole scheme tree fail, while the
    // rest of the registration can still be read. The 5 in the messages is Windows' code for
    // access denied.
    lockKey(kScheme + L"\\locked");
    const Outcome uninstall = runExe(branchletExe(), {L"--uninstall"}, {IDOK});
    EXPECT_EQ(uninstall.status, 1);
    ASSERT_EQ(uninstall.boxes.size(), 1u);
    EXPECT_EQ(uninstall.boxes[0].text, "Uninstall failed:\n\nRegDeleteTreeW failed: 5");
    EXPECT_EQ(uninstall.boxes[0].icon, "error");

    // From the interactive setup the same failure ends the run normally.
    unlockKey(kScheme + L"\\locked");
    // The failed delete may already have removed other subkeys. Installing again restores the
    // command, without which the next run would offer to install instead of asking about the
    // uninstall.
    install();
    lockKey(kScheme + L"\\locked");
    const Outcome interactive = runExe(target, {}, {IDYES, IDOK});
    // The same failure gives 1 under --uninstall but 0 here, where the box has already told the
    // user.
    EXPECT_EQ(interactive.status, 0);
    ASSERT_EQ(interactive.boxes.size(), 2u);
    EXPECT_EQ(interactive.boxes[0].text, kAskUninstall);
    EXPECT_EQ(interactive.boxes[1].text, "Uninstall failed:\n\nRegDeleteTreeW failed: 5");
    EXPECT_EQ(interactive.boxes[1].icon, "error");

    // A scheme key that refuses writes stops the install with the registry's message.
    unlockKey(kScheme + L"\\locked");
    // The subkey is unlocked first so that this delete can succeed; the lock then moves to the
    // scheme key itself, where it stops an install at its first write.
    deleteTree(HKEY_CURRENT_USER, kScheme);
    lockKey(kScheme);
    const Outcome installFails = runExe(branchletExe(), {L"--install"}, {IDOK});
    EXPECT_EQ(installFails.status, 1);
    EXPECT_EQ(installFails.out, "");
    ASSERT_EQ(installFails.boxes.size(), 1u);
    EXPECT_EQ(installFails.boxes[0].text, "Install failed:\n\nRegCreateKeyExW(Software\\Classes\\branchlet) failed: 5");
    const Outcome setupFails = runExe(branchletExe(), {}, {IDOK});
    // A failed install is status 1 in the interactive setup too, unlike the failed uninstall
    // above; only the heading of the box differs from that of --install.
    EXPECT_EQ(setupFails.status, 1);
    ASSERT_EQ(setupFails.boxes.size(), 1u);
    EXPECT_EQ(setupFails.boxes[0].text,
              "Could not install Branchlet:\n\nRegCreateKeyExW(Software\\Classes\\branchlet) failed: 5");
}

std::wstring upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(::towupper(c));
    return s;
}

TEST_F(EndToEnd, TheInstalledCopyUnderAnotherSpellingCopiesNothingAndRewritesTheValues) {
    install();
    // Sets the file's time back so that a rewrite would change it, however soon after the install
    // it came.
    ageFile(target);
    const std::uint64_t before = writeTime(target);
    // With this value gone, finding it again at the end proves that the run wrote the registration
    // even though it copied nothing.
    deleteTree(HKEY_CURRENT_USER, kScheme + L"\\DefaultIcon");
    // The same folder in other letters, with "/", doubled separators and "." and ".." elements.
    std::wstring spelled = upper(localAppData);
    for (auto& c : spelled)
        if (c == L'\\') c = L'/';
    // A folder C:\a\b becomes C:/A/B//./x/../ here. The path has to be reduced to C:\A\B, with x
    // cancelled by "..", before it can be recognised as the folder the program runs from.
    spelled += L"//./x/../";
    const Outcome outcome = runExe(target, {L"--install"}, {}, {{L"LOCALAPPDATA", spelled}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(writeTime(target), before) << "the installed copy was copied over itself";
    EXPECT_FALSE(fileExists(target + L".tmp"));
    // The value shows what normalising keeps: the letters as LOCALAPPDATA spells them, with single
    // backslashes and no dot elements.
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\DefaultIcon", L"").value(), L"\"" + upper(localAppData) + L"\\Branchlet\\Branchlet.exe\",0");
}

TEST_F(EndToEnd, InteractiveSetupInstallsFromElsewhere) {
    // With no argument the program runs its interactive setup. Started from the build folder, it
    // is not the installed copy, so it installs without asking and reports in one box.
    const Outcome outcome = runExe(branchletExe(), {}, {IDOK});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text,
              "Branchlet is installed!\n\nLocation: " + narrowText(target) +
                  "\nProtocol: branchlet://\n\nYou can now click branch links on branches.example.org to switch "
                  "branches and launch games automatically.\n\n(Run Branchlet.exe again from that folder or with "
                  "--uninstall to remove it.)");
    EXPECT_EQ(outcome.boxes[0].icon, "information");
    EXPECT_EQ(readFile(target), readFile(branchletExe()));
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"").value(), L"URL:Branchlet Protocol");
    // The value is empty but has to exist: its presence is what marks the class as a URL scheme
    // for the shell. value() fails the test if it is missing.
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"URL Protocol").value(), L"");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\DefaultIcon", L"").value(), L"\"" + target + L"\",0");
    EXPECT_EQ(command().value(), L"\"" + target + L"\" \"%1\"");
}

TEST_F(EndToEnd, InteractiveSetupOffersToUninstallTheInstalledCopy) {
    install();
    // Started as the install target in other letters: the question, No, nothing more.
    const std::wstring spelledTarget = upper(localAppData) + L"\\Branchlet\\BRANCHLET.exe";
    // Both sides are spelled differently, the program's path in capitals and LOCALAPPDATA with an
    // extra "\.\", and the run must still see that it is the installed copy.
    const Outcome declined = runExe(spelledTarget, {}, {IDNO}, {{L"LOCALAPPDATA", localAppData + L"\\.\\"}});
    EXPECT_EQ(declined.status, 0);
    ASSERT_EQ(declined.boxes.size(), 1u);
    EXPECT_EQ(declined.boxes[0].text, kAskUninstall);
    EXPECT_EQ(declined.boxes[0].buttons, "yes,no");
    EXPECT_EQ(declined.boxes[0].icon, "question");
    // Answering No leaves the registration in place, which the next run needs in order to ask
    // again.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kScheme));

    const Outcome removed = runExe(target, {}, {IDYES, IDOK});
    EXPECT_EQ(removed.status, 0);
    ASSERT_EQ(removed.boxes.size(), 2u);
    EXPECT_EQ(removed.boxes[1].text, "Branchlet handler removed.");
    EXPECT_EQ(removed.boxes[1].icon, "information");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
    EXPECT_TRUE(fileExists(target));
}

TEST_F(EndToEnd, InteractiveSetupInstallsWhenTheSchemeIsMissingOrElsewhere) {
    install();
    // The uninstall question needs two things: the program is the installed copy and the scheme
    // points to it. Here the second is missing, first because there is no key and then because the
    // command names another program; both must lead to an install.
    for (bool registeredElsewhere : {false, true}) {
        deleteTree(HKEY_CURRENT_USER, kScheme);
        if (registeredElsewhere)
            setString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"", L"\"C:\\Other\\tool.exe\" \"%1\"");
        ageFile(target);
        const std::uint64_t before = writeTime(target);
        const Outcome outcome = runExe(target, {}, {IDOK});
        EXPECT_EQ(outcome.status, 0);
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_TRUE(outcome.boxes[0].text.starts_with("Branchlet is installed!")) << outcome.boxes[0].text;
        EXPECT_EQ(writeTime(target), before);  // it is the installed copy: nothing copied
        EXPECT_EQ(command().value(), L"\"" + target + L"\" \"%1\"");
    }
}

TEST_F(EndToEnd, InteractiveInstallFailureIsStatus1) {
    const Outcome outcome = runExe(branchletExe(), {}, {IDOK}, {{L"LOCALAPPDATA", std::nullopt}});
    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, "Could not install Branchlet:\n\nLOCALAPPDATA environment variable is not set");
    EXPECT_EQ(outcome.boxes[0].icon, "error");
    // The folder is settled before the registry is touched, so a missing LOCALAPPDATA leaves no
    // half-made registration.
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
}

TEST_F(EndToEnd, TheRegistrationIsWhatTheShellReads) {
    install();
    // Windows reads HKCR, which merges HKCU\Software\Classes over the
    // machine's classes; the mirrored tree is what wine's shell reads.
    EXPECT_EQ(getString(HKEY_CLASSES_ROOT, L"branchlet\\shell\\open\\command", L"").value(), L"\"" + target + L"\" \"%1\"");
    EXPECT_EQ(getString(HKEY_CLASSES_ROOT, L"branchlet", L"URL Protocol").value(), L"");
    const Outcome outcome = openLink("branchlet://570", {});
    EXPECT_EQ(outcome.status, 0);
    const auto links = launches(10s);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, "steam://run/570");
}

}  // namespace
