// The real Branchlet.exe --check under wine: one line per check on
// standard output, exit status 0 only when all pass, no box, nothing
// changed; hostile registry values are failed checks with their reasons.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support_windows.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// These paths are relative to HKEY_CURRENT_USER. The command itself is the unnamed default value
// of its key, which the rows below address with an empty value name.
const std::wstring kCommand = L"Software\\Classes\\branchlet\\shell\\open\\command";
const std::wstring kFriendly = L"Software\\Classes\\Applications\\Branchlet.exe";
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Branchlet";
const std::wstring kActiveProcess = L"Software\\Valve\\Steam\\ActiveProcess";

// Every value under the keys the check reads, with type and bytes.
std::string snapshot() {
    std::string all;
    for (const std::wstring& subkey : {std::wstring(L"Software\\Classes\\branchlet"), kFriendly, kUninstall, kActiveProcess}) {
        HKEY key = nullptr;
        // An absent key adds nothing to the text, so a run that created one with values in it
        // would show up as a difference.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // nameLength goes in as the buffer's capacity and comes back as the name's length, so
            // it has to be set to 256 again before the second call. The first call passes no data
            // buffer and learns the size; the second fetches that many bytes.
            DWORD nameLength = 256, type = 0, size = 0;
            if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            std::string data(size, '\0');
            nameLength = 256;
            ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
            // The type is part of the text, so a value rewritten with the same bytes under another
            // type still counts as changed.
            all += narrowText(subkey + L"\\" + name) + " " + std::to_string(type) + " " + data + "\n";
        }
        ::RegCloseKey(key);
    }
    return all;
}

// A process that runs until the test ends, standing in for Steam's own.
struct SteamProcess {
    Running run = start(buildPath(L"call_tracer.exe"), {L"--wait"});
    // Initialised from run, so run has to stay declared before it.
    DWORD pid = ::GetProcessId(run.process);
    ~SteamProcess() {
        ::TerminateProcess(run.process, 0);
        finish(run, 10s);
    }
};

// CREATE_ALWAYS replaces an existing file but makes no folders: the folder of the path must exist
// before the call.
void writeBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// A healthy install: Branchlet installed for this user from the build, the
// simulated Steam published with the id of a running process.
class Check : public ::testing::Test {
protected:
    std::wstring localAppData, target;
    // GoogleTest builds a new fixture object for each test, so this process is started before
    // SetUp and ended after TearDown, and its id names a running process for the whole test body.
    SteamProcess steamProcess;
    FakeSteam steam;

    void SetUp() override {
        // The folder's name contains a blank, so the registered command works only if its program
        // path is quoted. The test's name keeps the folders of different tests apart.
        localAppData = freshFolder(L"check " + wideText(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        target = localAppData + L"\\Branchlet\\Branchlet.exe";
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
        // Runs after LOCALAPPDATA is set, because the install has to land in this test's folder,
        // where target expects it. A failed ASSERT here makes GoogleTest skip the test body, while
        // TearDown still runs.
        const Outcome installed = runExe(buildPath(L"Branchlet.exe"), {L"--install"});
        ASSERT_EQ(installed.status, 0) << installed.err;
        steam = makeFakeSteam("current=public\nsubscribed=1\n");
        // Written after makeFakeSteam, so the id that stays in the registry is that of
        // steamProcess.
        setValue(HKEY_CURRENT_USER, kActiveProcess, L"pid", REG_DWORD, &steamProcess.pid, 4);
    }
    void TearDown() override {
        // Deleting the branchlet tree takes kCommand with it, as that key lies beneath it.
        for (const std::wstring& key : {std::wstring(L"Software\\Classes\\branchlet"), kFriendly, kUninstall})
            deleteTree(HKEY_CURRENT_USER, key);
        withdrawSteam();
    }
    std::vector<std::string> healthy(const std::string& identity = "the registered program is this program") const {
        const std::string exe = narrowText(target);
        return {"OK    branchlet:// is registered for this user: \"" + exe + "\" \"%1\"",
                "OK    the registered program exists: " + exe,
                "OK    " + identity,
                "OK    browsers name the handler Branchlet",
                "OK    Settings > Apps lists Branchlet",
                "OK    Steam is running (process " + std::to_string(steamProcess.pid) + ")",
                "OK    Steam's client library loads: " + narrowText(steam.dll),
                "OK    Steam's client and apps interfaces answer"};
    }
    // Runs --check; asserts what every run shows: no box, nothing on
    // standard error, nothing changed.
    std::vector<std::string> check(int status, const std::wstring& exe = {}) {
        // Taken just before the run, so values a test has altered on purpose belong to the
        // baseline and only changes made during the run count. The expectations here are not
        // fatal: the lines are returned even when one fails, and a caller that indexes them has to
        // check their number first.
        const std::string before = snapshot();
        const Outcome outcome = runExe(exe.empty() ? target : exe, {L"--check"});
        EXPECT_EQ(outcome.status, status) << outcome.out;
        EXPECT_TRUE(outcome.boxes.empty());
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(snapshot(), before);
        return splitLines(outcome.out);
    }
};

TEST_F(Check, AHealthyInstallPassesEveryCheckAndChangesNothing) {
    EXPECT_EQ(check(0), healthy());
    // Attached as AppID 7 and asked one question; no branch was touched.
    const std::vector<std::string> journal = steam.journal();
    // Guards journal[0] below.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0], "load SteamAppId=<unset> SteamGameId=<unset>");  // the library check, before the session
    // OpenSteamSession sets both variables before it loads the library, so the load made for the
    // session is journalled with 7, unlike the earlier one.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "load SteamAppId=7 SteamGameId=7"), journal.end());
    for (const std::string& line : journal) EXPECT_EQ(line.find("SetActiveBeta"), std::string::npos) << line;

    // Another copy of the same version, such as the download: as healthy.
    EXPECT_EQ(check(0, buildPath(L"Branchlet.exe")), healthy("the registered program is another copy of Branchlet 1.0.0"));
}

TEST_F(Check, AMovedInstalledFileFailsWithWhereToRegisterAgain) {
    // The file moves up one folder while the registry still names the old place. The check must
    // then be started from the new place, since target no longer exists.
    ASSERT_TRUE(::MoveFileW(target.c_str(), (localAppData + L"\\Branchlet.exe").c_str()));
    std::vector<std::string> expected = healthy();
    expected[1] = "FAIL  the registered program " + narrowText(target) +
                  " does not exist (moved or deleted?). Run Branchlet.exe --install where it is now.";
    expected[2] = "SKIP  the registered program: not checked without the file";
    EXPECT_EQ(check(1, localAppData + L"\\Branchlet.exe"), expected);
}

TEST_F(Check, NoSteamFailsItsChecksAndAsksNothing) {
    // steamProcess goes on running here: what counts is the id in the registry, not whether such a
    // process exists somewhere.
    withdrawSteam();
    std::vector<std::string> expected = healthy();
    expected[5] = "FAIL  Steam is not running: its process id is missing or not a REG_DWORD. Start Steam and sign in.";
    expected[6] = "FAIL  Steam's client library is missing. Restart Steam; reinstall it if this stays.";
    expected[7] = "SKIP  Steam's interfaces: not asked without a running Steam and its library";
    EXPECT_EQ(check(1), expected);
    // An empty journal shows that the library was not even loaded.
    EXPECT_TRUE(steam.journal().empty());
}

TEST_F(Check, ALibraryThatWillNotLoadIsNamedWithTheReason) {
    const std::wstring text = steam.folder + L"\\not-a-library.dll";
    writeBytes(text, "this is no library\r\n");
    // Not published, so the registry still names the healthy library until the loop points
    // SteamClientDll64 at this one. It gets past loading and fails at the next step, the export.
    const FakeSteam noExport = makeFakeSteam("", /*withExport=*/false, /*publish=*/false);
    const std::pair<std::wstring, std::string> cases[] = {
        {text, "does not load: "},
        {noExport.dll, "has no CreateInterface export."},
    };
    for (const auto& [dll, reason] : cases) {
        SCOPED_TRACE(narrowText(dll));
        // Only the path is replaced; the process id stays valid, so the failure comes from the
        // library and not from a missing Steam.
        setString(HKEY_CURRENT_USER, kActiveProcess, L"SteamClientDll64", dll);
        const std::vector<std::string> shown = check(1);
        ASSERT_EQ(shown.size(), 8u);
        // Only the start and the end of the line are compared, because between them the first case
        // carries a load error's text, which is not fixed here. In the second case the two
        // overlap: the full stop after "export" closes the prefix and also opens the expected
        // ending.
        const std::string prefix = "FAIL  Steam's client library " + narrowText(dll) + " " + reason;
        EXPECT_EQ(shown[6].substr(0, prefix.size()), prefix) << shown[6];
        EXPECT_TRUE(shown[6].ends_with(". Restart Steam; reinstall it if this stays.")) << shown[6];
        EXPECT_EQ(shown[7], "SKIP  Steam's interfaces: not asked without a running Steam and its library");
    }
}

// One hostile or stale value at a time; the line of its check names what
// is wrong, every other check still runs, and nothing crashes.
TEST_F(Check, HostileValuesAreFailedChecksWithTheirReasons) {
    const std::wstring folder = localAppData + L"\\Branchlet";
    const std::string exe = narrowText(target);
    // A Branchlet of another version: the same file with its version texts
    // (UTF-16 in VERSIONINFO) changed.
    const std::wstring older = localAppData + L"\\older\\Branchlet.exe";
    ::CreateDirectoryW((localAppData + L"\\older").c_str(), nullptr);
    std::string bytes = readFile(target);
    // "1.0.0" and "0.9.0" in UTF-16, low byte first: five characters, ten bytes. The explicit
    // length is needed because the text contains zero bytes, and the literals are split because \0
    // followed by the digit 0 would be read as one octal escape.
    const std::string from("1\0.\0" "0\0.\0" "0\0", 10), to("0\0.\0" "9\0.\0" "0\0", 10);
    // Both texts have the same length, so nothing in the executable shifts. The loop ends because
    // the replacement does not contain the searched text, so a search resumed at the same position
    // moves on.
    for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos;) bytes.replace(at, 10, to);
    writeBytes(older, bytes);

    // A copy of Branchlet where the shell would not start it for a link.
    const std::wstring distant = localAppData + L"\\" + std::wstring(250 - localAppData.size(), L'q') + L"\\Branchlet.exe";
    ::CreateDirectoryW(distant.substr(0, distant.size() - 14).c_str(), nullptr);
    ::CopyFileW(target.c_str(), distant.c_str(), FALSE);

    const DWORD one = 1, zero = 0;
    // More than the 32,767 characters that a Windows path or command line can hold.
    const std::wstring huge(40000, L'x');
    struct Case {
        const char* name;
        // An empty value name stands for the key's default value.
        std::wstring key, value;
        // REG_NONE is not written: it marks a row that deletes the value.
        DWORD type;
        std::wstring text;           // REG_SZ data; for REG_DWORD the number is `number`
        DWORD number;
        // Index of the affected line among the eight of healthy().
        std::size_t line;
        // The whole expected line; whether it starts with OK also decides the exit status the run
        // must have.
        std::string shown;
    };
    const std::string reinstall = " Run Branchlet.exe --install to register it again.";
    const std::string restart = ". Restart Steam; reinstall it if this stays.";
    const Case cases[] = {
        {"command of another type", kCommand, L"", REG_DWORD, L"", one, 0,
         "FAIL  the command of branchlet:// is not a string value." + reinstall},
        {"huge command", kCommand, L"", REG_SZ, L"\"" + huge + L"\" \"%1\"", 0, 0,
         "FAIL  the command of branchlet:// is far longer than Branchlet writes it." + reinstall},
        {"command without quotes", kCommand, L"", REG_SZ, target + L" %1", 0, 0,
         "FAIL  the command of branchlet:// is not \"<program>\" \"%1\": " + exe + " %1." + reinstall},
        {"command without the link", kCommand, L"", REG_SZ, L"\"" + target + L"\"", 0, 0,
         "FAIL  the command of branchlet:// is not \"<program>\" \"%1\": \"" + exe + "\"." + reinstall},
        {"blank command", kCommand, L"", REG_SZ, L" \t", 0, 0, "FAIL  the command of branchlet:// is blank." + reinstall},
        {"command to a folder", kCommand, L"", REG_SZ, L"\"" + folder + L"\" \"%1\"", 0, 1,
         "FAIL  the registered program " + narrowText(folder) +
             " is a folder, not a file. Run Branchlet.exe --install where it is now."},
        {"relative command", kCommand, L"", REG_SZ, L"\"Branchlet.exe\" \"%1\"", 0, 1,
         "FAIL  the registered program Branchlet.exe is not an absolute path. Run Branchlet.exe --install where it is "
         "now."},
        {"control characters", kCommand, L"", REG_SZ, L"\"C:\\a\x1b[2J\r\nb.exe\" \"%1\"", 0, 1,
         "FAIL  the registered program C:\\a\\x1b[2J\\r\\nb.exe does not exist (moved or deleted?). Run Branchlet.exe "
         "--install where it is now."},
        {"command with two blanks", kCommand, L"", REG_SZ, L"\"" + target + L"\"  \"%1\"", 0, 0,
         "FAIL  the command of branchlet:// is not \"<program>\" \"%1\": \"" + exe + "\"\\x20\\x20\"%1\"." + reinstall},
        {"program past the shell's limit", kCommand, L"", REG_SZ, L"\"" + distant + L"\" \"%1\"", 0, 1,
         "FAIL  the registered program " + narrowText(distant) +
             " is 265 characters long, and Windows starts the program of a link only from a path of at most 248 "
             "characters. Set LOCALAPPDATA to a folder with a shorter path and run Branchlet.exe --install."},
        {"another program", kCommand, L"", REG_SZ, L"\"" + buildPath(L"recorder.exe") + L"\" \"%1\"", 0, 2,
         "FAIL  the registered program is not Branchlet. Run this Branchlet.exe with --install."},
        {"another version", kCommand, L"", REG_SZ, L"\"" + older + L"\" \"%1\"", 0, 2,
         "FAIL  the registered program is Branchlet 0.9.0, this one 1.0.0. Run the one you want with --install."},
        {"friendly name of another type", kFriendly, L"FriendlyAppName", REG_DWORD, L"", one, 3,
         "FAIL  the name browsers show (FriendlyAppName) is not a string value." + reinstall},
        {"another friendly name", kFriendly, L"FriendlyAppName", REG_SZ, L"Evil", 0, 3,
         "FAIL  the name browsers show (FriendlyAppName) is not Branchlet." + reinstall},
        {"no uninstall command", kUninstall, L"UninstallString", REG_NONE, L"", 0, 4,
         "FAIL  the Settings > Apps entry's UninstallString is missing." + reinstall},
        {"pid as text", kActiveProcess, L"pid", REG_SZ, L"4242", 0, 5,
         "FAIL  Steam is not running: its process id is missing or not a REG_DWORD. Start Steam and sign in."},
        {"pid 0", kActiveProcess, L"pid", REG_DWORD, L"", zero, 5,
         "FAIL  Steam is not running: its process id 0 names no running process. Start Steam and sign in."},
        {"library of another type", kActiveProcess, L"SteamClientDll64", REG_DWORD, L"", one, 6,
         "FAIL  Steam's client library is not a string value" + restart},
        // Judged by its text, as the launch judges it.
        {"library path as REG_EXPAND_SZ", kActiveProcess, L"SteamClientDll64", REG_EXPAND_SZ, steam.dll, 0, 6,
         "OK    Steam's client library loads: " + narrowText(steam.dll)},
        {"library path to a folder", kActiveProcess, L"SteamClientDll64", REG_SZ, steam.folder, 0, 6,
         "FAIL  Steam's client library " + narrowText(steam.folder) + " is a folder, not a file" + restart},
        {"huge library path", kActiveProcess, L"SteamClientDll64", REG_SZ, huge, 0, 6,
         "FAIL  Steam's client library is far longer than Branchlet writes it" + restart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the state before this row's edit, for the comparison at the end of the loop.
        const std::string saved = snapshot();
        if (c.type == REG_NONE)
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, c.key.c_str(), c.value.c_str());
        else if (c.type == REG_DWORD)
            setValue(HKEY_CURRENT_USER, c.key, c.value, REG_DWORD, &c.number, 4);
        else if (c.type == REG_EXPAND_SZ)
            setValue(HKEY_CURRENT_USER, c.key, c.value, REG_EXPAND_SZ, c.text.c_str(),
                     static_cast<DWORD>((c.text.size() + 1) * sizeof(wchar_t)));
        else
            setString(HKEY_CURRENT_USER, c.key, c.value, c.text);
        // The REG_EXPAND_SZ row is the one that expects OK, and so status 0: its text is still the
        // path of a library that loads.
        const std::vector<std::string> shown = check(c.shown.starts_with("OK") ? 0 : 1);
        ASSERT_EQ(shown.size(), 8u);
        EXPECT_EQ(shown[c.line], c.shown);
        // The checks of the other parts (the registration, the names, Steam) as before.
        const auto part = [](std::size_t line) { return line < 3 ? 0 : line < 5 ? 1 : 2; };
        for (std::size_t i = 0; i < 8; ++i) {
            if (part(i) != part(c.line)) {
                EXPECT_EQ(shown[i], healthy()[i]) << i;
            }
        }
        // Back to the healthy install for the next row.
        if (c.key == kCommand) setString(HKEY_CURRENT_USER, kCommand, L"", L"\"" + target + L"\" \"%1\"");
        // The texts put back must be those the install wrote, or the comparison below fails and
        // the next row starts from a damaged install.
        if (c.key == kFriendly) setString(HKEY_CURRENT_USER, kFriendly, c.value, L"Branchlet");
        if (c.key == kUninstall) setString(HKEY_CURRENT_USER, kUninstall, c.value, L"\"" + target + L"\" --uninstall");
        // Restores the type as well as the number, since one row writes the id as text.
        if (c.value == L"pid") setValue(HKEY_CURRENT_USER, kActiveProcess, L"pid", REG_DWORD, &steamProcess.pid, 4);
        if (c.value == L"SteamClientDll64") setString(HKEY_CURRENT_USER, kActiveProcess, c.value, steam.dll);
        EXPECT_EQ(snapshot(), saved);
    }

    // A key that cannot be opened is not reported as missing.
    lockKey(kCommand);
    // The key is unlocked straight after the run, before the ASSERT that could leave the test
    // early, so that TearDown finds a key it can delete.
    const std::vector<std::string> locked = check(1);
    unlockKey(kCommand);
    ASSERT_EQ(locked.size(), 8u);
    EXPECT_EQ(locked[0], "FAIL  the command of branchlet:// cannot be read." + reinstall);
}

}  // namespace
