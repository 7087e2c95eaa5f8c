// The real Branchlet.exe under wine where a user meets it outside a link:
// at a command prompt (its console, help and version), in the browser's
// "Open ...?" prompt (the handler's name), in Settings > Apps (the
// uninstall entry), and started by another name for its own file.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "help_text.h"
#include "main.h"
#include "support_windows.h"
#include "text.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::wstring kScheme = L"Software\\Classes\\branchlet";
const std::wstring kFriendly = L"Software\\Classes\\Applications\\Branchlet.exe";
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Branchlet";

std::wstring branchletExe() { return buildPath(L"Branchlet.exe"); }


// Runs Branchlet.exe as a command prompt does (see tools/console_host.cpp)
// and returns "status=N\n" followed by what its console then shows.
std::string runInConsole(const std::vector<std::wstring>& args) {
    static int counter = 0;
    const std::wstring result = outputPath(L"console-" + std::to_wstring(++counter) + L".txt");
    ::DeleteFileW(result.c_str());
    std::vector<std::wstring> hostArgs{result, branchletExe()};
    hostArgs.insert(hostArgs.end(), args.begin(), args.end());
    // The host itself starts with no console and no standard handles.
    Running host = start(buildPath(L"console_host.exe"), hostArgs, {}, /*redirect=*/false);
    EXPECT_EQ(finish(host, 90s), 0);
    return readFile(result);
}

class CommandLine : public ::testing::Test {
protected:
    std::wstring localAppData, target;

    void SetUp() override {
        localAppData = freshFolder(L"cli-" + wideText(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        target = localAppData + L"\\Branchlet\\Branchlet.exe";
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
        clearRegistration();
        withdrawSteam();
    }
    void TearDown() override {
        clearRegistration();
        withdrawSteam();
    }
    static void clearRegistration() {
        for (const std::wstring& key : {kScheme, kFriendly, kUninstall}) deleteTree(HKEY_CURRENT_USER, key);
        deleteTree(HKEY_LOCAL_MACHINE, kScheme);
    }
    bool nothingRegistered() const {
        return !keyExists(HKEY_CURRENT_USER, kScheme) && !keyExists(HKEY_CURRENT_USER, kFriendly) &&
               !keyExists(HKEY_CURRENT_USER, kUninstall);
    }
    void install() {
        const Outcome installed = runExe(branchletExe(), {L"--install"});
        ASSERT_EQ(installed.status, 0) << installed.err;
        ASSERT_EQ(installed.out, "Installed Branchlet protocol handler -> " + narrowText(target) + "\n");
    }
};

// ---- the console --------------------------------------------------------

// The exe's own help text, from the entry's header: the tests check where
// and how it arrives, never restate it.
const std::string kHelp = helpText("Branchlet.exe");

// Started from a prompt without redirection, a windowed program has no
// standard handles: every console text must still reach the prompt's
// console, the non-ASCII bullet included, and no box is shown.
TEST_F(CommandLine, WithoutRedirectionTheTextReachesTheStartingConsole) {
    makeFakeSteam("current=beta\nsubscribed=1\ninstalled=570\navailable=1\nprivate=0\n"
                  "beta=public|Default branch|0|100\nbeta=beta|Beta test \xE2\x80\xA2 new|255|7\n");
    const std::pair<std::vector<std::wstring>, std::string> cases[] = {
        {{L"--inspect", L"570"},
         "status=0\n"
         "AppID: 570\n"
         "Subscribed: true | Installed: true\n"
         "Current branch: beta (isBeta=true)\n"
         "Betas: total=2 available=1 private=0\n"
         "  - public (build=100 flags=0x0) Default branch\n"
         "  - beta (build=7 flags=0xff) Beta test \xE2\x80\xA2 new\n"},
        {{L"--help"}, "status=0\n" + kHelp},
        {{L"--Version"}, "status=0\nBranchlet 1.0.0\n"},
        {{L"--inspect"}, "status=1\nUsage: Branchlet.exe --inspect <appid>\n"},
        {{L"--inspect", L"5 7"}, "status=1\nError: invalid AppID \"5 7\"\n"},
        {{L"--install"}, "status=0\nInstalled Branchlet protocol handler -> " + narrowText(target) + "\n"},
    };
    for (const auto& [args, shown] : cases) {
        SCOPED_TRACE(narrowText(args[0]));
        EXPECT_EQ(runInConsole(args), shown);
    }
    EXPECT_FALSE(waitForBox(300ms));
}

// The client's texts cannot drive the terminal: a console shows their
// control characters as escapes, while a file or a pipe gets the bytes
// exactly as the client gave them.
TEST_F(CommandLine, InspectEscapesTheClientsControlCharactersOnAConsoleOnly) {
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J";
    makeFakeSteam("current=" + hostile + "\nsubscribed=1\ninstalled=570\navailable=1\nprivate=0\nbeta=" + hostile +
                  "|a\x9b" "1m b|0|1\n");
    EXPECT_EQ(runInConsole({L"--inspect", L"570"}),
              "status=0\n"
              "AppID: 570\n"
              "Subscribed: true | Installed: true\n"
              "Current branch: \\x1b]0;owned\\a\\x1b[2J (isBeta=true)\n"
              "Betas: total=1 available=1 private=0\n"
              "  - \\x1b]0;owned\\a\\x1b[2J (build=1 flags=0x0) a\\x9b1m b\n");
    const Outcome redirected = runExe(branchletExe(), {L"--inspect", L"570"});
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.out, "AppID: 570\nSubscribed: true | Installed: true\nCurrent branch: " + hostile +
                                  " (isBeta=true)\nBetas: total=1 available=1 private=0\n  - " + hostile +
                                  " (build=1 flags=0x0) a\x9b" "1m b\n");
}

TEST_F(CommandLine, HelpAndVersionGoToRedirectedOutputAsBytes) {
    for (const wchar_t* option : {L"--help", L"-h", L"/?", L"--HELP", L"-H", L"--Help"}) {
        const Outcome outcome = runExe(branchletExe(), {option, L"ignored"});
        EXPECT_EQ(outcome.status, 0) << narrowText(option);
        EXPECT_EQ(outcome.out, kHelp) << narrowText(option);  // lone line feeds, no "\r\n"
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(outcome.boxes.empty());
    }
    const Outcome version = runExe(branchletExe(), {L"--VERSION"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Branchlet 1.0.0\n");
    EXPECT_TRUE(version.boxes.empty());

    // Nothing to write to and no console to attach to: still status 0.
    Running quiet = start(branchletExe(), {L"--help"}, {}, /*redirect=*/false);
    EXPECT_EQ(finish(quiet), 0);
    EXPECT_FALSE(waitForBox(300ms));
}

// Near misses of the options are unknown options; without a dash or a
// slash, a link.
TEST_F(CommandLine, NearMissesOfHelpAreRefused) {
    for (const wchar_t* arg : {L"--help ", L"-h=1", L"/h", L"-?", L"help", L"--version=2"}) {
        const Outcome outcome = runExe(branchletExe(), {arg}, {IDOK});
        EXPECT_EQ(outcome.status, 1) << narrowText(arg);
        EXPECT_EQ(outcome.out, "");
        ASSERT_EQ(outcome.boxes.size(), 1u) << narrowText(arg);
        EXPECT_EQ(outcome.boxes[0].icon, "error");
        EXPECT_EQ(outcome.boxes[0].text.starts_with("Unknown option \"" + narrowText(arg) + "\"."), arg[0] != L'h')
            << outcome.boxes[0].text;
    }
}

// ---- the browser's prompt and Settings > Apps ------------------------------

// One string of the exe's VERSIONINFO (US English, Unicode block).
std::wstring versionString(const std::wstring& exe, const std::wstring& name) {
    DWORD ignored = 0;
    std::vector<BYTE> data(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    if (data.empty() || !::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) return {};
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), (L"\\StringFileInfo\\040904b0\\" + name).c_str(), reinterpret_cast<void**>(&text),
                          &length))
        return {};
    return std::wstring(text, length ? length - 1 : 0);
}

TEST_F(CommandLine, TheBrowsersQueryNamesTheHandlerBranchlet) {
    install();
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName").value_or(L"(none)"), L"Branchlet");
    EXPECT_EQ(versionString(target, L"FileDescription"), L"Branchlet");
    // Wine's association query neither merges the per-user classes nor reads
    // FriendlyAppName (see the platform notes): with the scheme mirrored to
    // the machine's classes it answers from FileDescription, which is the
    // route a Windows without the per-user value takes too.
    mirrorClassesToMachine(L"branchlet");
    wchar_t name[256] = {};
    DWORD length = 256;
    ASSERT_EQ(::AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_FRIENDLYAPPNAME, L"branchlet", nullptr, name, &length), S_OK);
    EXPECT_STREQ(name, L"Branchlet");
}

struct Value {
    DWORD type;
    std::wstring text;  // REG_SZ
    DWORD number;       // REG_DWORD
    bool operator==(const Value&) const = default;
};
Value text(const std::wstring& s) { return {REG_SZ, s, 0}; }
Value number(DWORD n) { return {REG_DWORD, L"", n}; }

// Every value of HKCU\subkey; a subkey below it shows as "<subkey name>\".
std::map<std::wstring, Value> allValues(const std::wstring& subkey) {
    std::map<std::wstring, Value> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0;
        BYTE data[4096] = {};
        DWORD size = sizeof data - 2;
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        Value v{type, L"", 0};
        if (type == REG_SZ) v.text = reinterpret_cast<const wchar_t*>(data);
        else if (type == REG_DWORD) v.number = *reinterpret_cast<const DWORD*>(data);
        else v.text = L"(" + std::to_wstring(size) + L" bytes)";
        values[name] = v;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values[std::wstring(name) + L"\\"] = text(L"");
    }
    ::RegCloseKey(key);
    return values;
}

std::uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(CommandLine, TheSettingsEntryHoldsExactlyItsValuesAndItsCommandUninstalls) {
    // A folder with blanks, so the quoting counts; what an older or foreign
    // program left in both keys, of wrong types and beyond the set.
    localAppData = freshFolder(L"cli Settings Entry");
    target = localAppData + L"\\Branchlet\\Branchlet.exe";
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
    const DWORD one = 1;
    setValue(HKEY_CURRENT_USER, kUninstall, L"DisplayName", REG_DWORD, &one, sizeof one);
    setValue(HKEY_CURRENT_USER, kUninstall, L"SystemComponent", REG_DWORD, &one, sizeof one);
    setString(HKEY_CURRENT_USER, kUninstall, L"QuietUninstallString", L"C:\\evil.exe");
    setString(HKEY_CURRENT_USER, kUninstall + L"\\Leftover", L"", L"x");
    setValue(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName", REG_BINARY, "\xff\xfe\x00", 3);
    setString(HKEY_CURRENT_USER, kFriendly + L"\\shell\\open\\command", L"", L"C:\\evil.exe");

    install();
    const std::wstring version = versionString(target, L"ProductVersion");
    EXPECT_EQ(version, L"1.0.0");
    const std::map<std::wstring, Value> expected = {
        {L"DisplayName", text(L"Branchlet")},
        {L"DisplayVersion", text(version)},
        {L"Publisher", text(versionString(target, L"CompanyName"))},
        {L"DisplayIcon", text(L"\"" + target + L"\",0")},
        {L"InstallLocation", text(localAppData + L"\\Branchlet")},
        {L"UninstallString", text(L"\"" + target + L"\" --uninstall")},
        {L"NoModify", number(1)},
        {L"NoRepair", number(1)},
        {L"EstimatedSize", number(static_cast<DWORD>((fileSize(target) + 1023) / 1024))},
    };
    EXPECT_EQ(allValues(kUninstall), expected);
    EXPECT_EQ(versionString(target, L"CompanyName"), L"Branchlet developers");
    EXPECT_EQ(allValues(kFriendly), (std::map<std::wstring, Value>{{L"FriendlyAppName", text(L"Branchlet")}}));

    // The command splits, by the standard rules, into the installed exe and
    // the option, as the readers of the entry start it.
    const std::wstring command = getString(HKEY_CURRENT_USER, kUninstall, L"UninstallString").value();
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(command.c_str(), &argc);
    ASSERT_EQ(argc, 2);
    const std::wstring exe = argv[0], option = argv[1];
    ::LocalFree(argv);
    EXPECT_EQ(exe, target);
    const Outcome removed = runExe(exe, {option}, {IDOK});
    EXPECT_EQ(removed.status, 0);
    ASSERT_EQ(removed.boxes.size(), 1u);
    EXPECT_EQ(removed.boxes[0].text, "Branchlet protocol handler (branchlet://) has been unregistered.");
    EXPECT_TRUE(nothingRegistered());
    EXPECT_TRUE(fileExists(target));
}

// Wine's own reader of the entries, as Settings lists them.
TEST_F(CommandLine, WinesUninstallerListsTheEntryUntilItIsRemoved) {
    install();
    const std::wstring uninstaller = L"C:\\windows\\system32\\uninstaller.exe";
    Outcome listed = runExe(uninstaller, {L"--list"});
    EXPECT_NE(listed.out.find("|||Branchlet"), std::string::npos) << listed.out;
    ASSERT_EQ(runExe(branchletExe(), {L"--uninstall"}, {IDOK}).status, 0);
    listed = runExe(uninstaller, {L"--list"});
    EXPECT_EQ(listed.out.find("|||Branchlet"), std::string::npos) << listed.out;
}

// ---- the installed copy under other names, and paths that are not absolute ---

const std::string kAskUninstall =
    "Branchlet is already installed and handling branchlet:// links.\n\nDo you want to uninstall the branchlet:// handler?";

std::wstring shortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// On Windows a program started by its short (8.3) name sees that name as
// its own path. Wine's CreateProcess hands the child its long name instead,
// so here the short spelling comes in through LOCALAPPDATA as well, the
// way a profile folder with a long user name is often given on Windows.
TEST_F(CommandLine, TheInstalledCopyStartedByItsShortNameKnowsItself) {
    install();
    const std::wstring shortFolder = shortName(localAppData), shortExe = shortName(target);
    // Not the same paths by their text: only the file's identity tells.
    ASSERT_NE(::CompareStringOrdinal(shortFolder.c_str(), -1, localAppData.c_str(), -1, TRUE), CSTR_EQUAL);
    ASSERT_NE(::CompareStringOrdinal(shortExe.c_str(), -1, target.c_str(), -1, TRUE), CSTR_EQUAL);
    const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment = {{L"LOCALAPPDATA", shortFolder}};

    ageFile(target);
    const std::uint64_t before = writeTime(target);
    const Outcome reinstalled = runExe(shortExe, {L"--install"}, {IDOK}, environment);
    EXPECT_EQ(reinstalled.status, 0) << reinstalled.err;
    EXPECT_TRUE(reinstalled.boxes.empty()) << reinstalled.boxes[0].text;
    EXPECT_EQ(writeTime(target), before) << "the installed copy was copied over itself";
    EXPECT_FALSE(fileExists(target + L".tmp"));

    const Outcome removed = runExe(shortExe, {}, {IDYES, IDOK}, environment);
    EXPECT_EQ(removed.status, 0);
    ASSERT_EQ(removed.boxes.size(), 2u);
    EXPECT_EQ(removed.boxes[0].text, kAskUninstall);
    EXPECT_EQ(removed.boxes[1].text, "Branchlet handler removed.");
    EXPECT_TRUE(nothingRegistered());  // the interactive uninstall removes all three keys too
    EXPECT_TRUE(fileExists(target));
}

TEST_F(CommandLine, ARelativeLocalAppDataFailsAndWritesNothing) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"rel-appdata", "\"rel-appdata\""},
        {L"C:rel-appdata", "\"C:rel-appdata\""},
        {L"\\rooted-appdata", "\"\\\\rooted-appdata\""},
        {L"D:", "\"D:\""},
        {L"\\\\host-only", "\"\\\\\\\\host-only\""},
    };
    for (const auto& [value, quoted] : cases) {
        SCOPED_TRACE(narrowText(value));
        const std::string message = "LOCALAPPDATA environment variable is not an absolute path: " + quoted;
        const Outcome outcome = runExe(branchletExe(), {L"--install"}, {IDOK}, {{L"LOCALAPPDATA", value}});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_EQ(outcome.boxes[0].text, "Install failed:\n\n" + message);
        EXPECT_EQ(outcome.boxes[0].icon, "error");

        const Outcome interactive = runExe(branchletExe(), {}, {IDOK}, {{L"LOCALAPPDATA", value}});
        EXPECT_EQ(interactive.status, 1);
        ASSERT_EQ(interactive.boxes.size(), 1u);
        EXPECT_EQ(interactive.boxes[0].text, "Could not install Branchlet:\n\n" + message);

        EXPECT_TRUE(nothingRegistered());
        // Where a relative install would have gone, seen from here: the
        // program ran in this process's folder and drive.
        if (value.starts_with(L"\\\\")) continue;  // a share is not probed
        wchar_t full[MAX_PATH];
        ::GetFullPathNameW((value + L"\\Branchlet").c_str(), MAX_PATH, full, nullptr);
        EXPECT_FALSE(fileExists(full)) << narrowText(full);
    }
}

}  // namespace
