// The per-user installation against the prefix's real file system and
// registry. The running program here is windows_tests.exe, so "installing"
// copies this test program to the install target.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <thread>
#include <tuple>

#include "lazy_windows.h"
#include "install_windows.h"
#include "registry_windows.h"
#include "system_message_windows.h"
#include "support_windows.h"

using namespace testing_support;

namespace {

// These paths are relative to HKEY_CURRENT_USER, which each registry call takes separately.
const std::wstring kScheme = L"Software\\Classes\\branchlet";
const std::wstring kFriendly = L"Software\\Classes\\Applications\\Branchlet.exe";
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Branchlet";

// The keys are the real ones of the account that runs the tests, so a Branchlet registered there
// by other means is removed as well.
void clearRegistration() {
    for (const std::wstring& key : {kScheme, kFriendly, kUninstall}) deleteTree(HKEY_CURRENT_USER, key);
}

// Installing copies the running program, so the tests compare the installed file with the bytes
// found at this path.
std::string runningExe() { return executablePath().value(); }

// Gives each test an empty registration and a LOCALAPPDATA of its own. The variable belongs to the
// whole process and is not put back afterwards; a test may change it freely because the next SetUp
// sets it again.
class Install : public ::testing::Test {
protected:
    std::wstring localAppData;
    std::string target;

    void SetUp() override {
        // A folder of its own per test: a program that ran from a previous
        // test's folder may still be on its way out.
        localAppData = freshFolder(L"lad-" + wideText(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
        // Joined by hand rather than asked of installTargetPath, so that the expected path does
        // not depend on the code under test.
        target = narrowText(localAppData) + "\\Branchlet\\Branchlet.exe";
        clearRegistration();
    }
    // A failed ASSERT leaves a test early, so redirects are undone here and not only in the test
    // bodies. They go before the keys are cleared, so that a hook that refuses deletions is no
    // longer in place.
    void TearDown() override {
        lazy::RegSetValueExW.redirect(nullptr);
        lazy::RegDeleteTreeW.redirect(nullptr);
        clearRegistration();
    }
    std::wstring wtarget() const { return wideText(target); }
    // Replaces whatever the file held, but does not create folders: a test that writes to the
    // target must create the Branchlet folder first.
    void writeFile(const std::wstring& path, const std::string& data) {
        HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        ::WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
        ::CloseHandle(f);
    }
};

TEST_F(Install, TargetPathIsCleanedFromLocalAppData) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"C:\\Users\\me\\AppData\\Local", "C:\\Users\\me\\AppData\\Local\\Branchlet\\Branchlet.exe"},
        {L"C:/Users//me/./AppData/x/../Local/", "C:\\Users\\me\\AppData\\Local\\Branchlet\\Branchlet.exe"},
        {L"\\\\server\\share\\..\\x", "\\\\server\\share\\x\\Branchlet\\Branchlet.exe"},
        {L"D:\\", "D:\\Branchlet\\Branchlet.exe"},
        {L"e:/", "e:\\Branchlet\\Branchlet.exe"},
        {L"C:\\Users\\J\u00f6rg \u2192\\AppData\\Local", "C:\\Users\\J\xC3\xB6rg \xE2\x86\x92\\AppData\\Local\\Branchlet\\Branchlet.exe"},
    };
    // The variable is changed between calls within one process, so installTargetPath must read it
    // anew each time and not keep an earlier answer.
    for (const auto& [value, expected] : cases) {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", value.c_str());
        EXPECT_EQ(installTargetPath().value(), expected);
    }
    // A null value removes the variable, while an empty string sets it to nothing; both must be
    // reported as not set.
    for (const wchar_t* unset : {static_cast<const wchar_t*>(nullptr), L""}) {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", unset);
        EXPECT_EQ(installTargetPath().error().message, "LOCALAPPDATA environment variable is not set");
    }
    // Relative to the current folder, to a drive's current folder, or to
    // the current drive's root; a share without its share name.
    const std::pair<std::wstring, std::string> relative[] = {
        {L"rel", "\"rel\""},
        {L".\\AppData", "\".\\\\AppData\""},
        {L"C:rel\\x", "\"C:rel\\\\x\""},
        {L"D:", "\"D:\""},
        {L"\\rooted", "\"\\\\rooted\""},
        {L"/rooted", "\"/rooted\""},
        {L"\\\\host", "\"\\\\\\\\host\""},
        {L"\\\\host\\", "\"\\\\\\\\host\\\\\""},
        {L"1:\\x", "\"1:\\\\x\""},
        {L" C:\\x", "\" C:\\\\x\""},
    };
    // The message quotes the value as it was given, not cleaned, with each backslash doubled:
    // C:rel\x appears as "C:rel\\x", and the leading blank of the last case is kept.
    for (const auto& [value, quoted] : relative) {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", value.c_str());
        EXPECT_EQ(installTargetPath().error().message, "LOCALAPPDATA environment variable is not an absolute path: " + quoted);
    }
}

// Stands in for RegSetValueExW, noting each value name and passing the call on. The state is
// static because the hook is a plain function without an object; it outlives a test, so each user
// resets both fields before redirecting.
struct SetCalls {
    static inline std::vector<std::wstring> names;
    static inline int failAt = -1;
    static LSTATUS WINAPI record(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
        names.push_back(name ? name : L"(default)");
        // The name is noted before this check, so failAt counts from 1 and the refused call is in
        // the list too. With -1 no call is refused.
        if (static_cast<int>(names.size()) == failAt) return ERROR_ACCESS_DENIED;
        return lazy::RegSetValueExW.resolve()(key, name, reserved, type, data, size);
    }
};

TEST_F(Install, CopiesTheRunningProgramAndWritesTheValuesInOrder) {
    SetCalls::names.clear();
    SetCalls::failAt = -1;
    lazy::RegSetValueExW.redirect(&SetCalls::record);
    auto installed = installProtocol();
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(*installed, target);
    EXPECT_EQ(readFile(wtarget()), readFile(wideText(runningExe())));
    EXPECT_FALSE(fileExists(wtarget() + L".tmp"));

    // The scheme first, so that a later failure leaves a working handler.
    EXPECT_EQ(SetCalls::names,
              (std::vector<std::wstring>{L"(default)", L"URL Protocol", L"(default)", L"(default)", L"FriendlyAppName",
                                         L"DisplayName", L"DisplayVersion", L"Publisher", L"DisplayIcon",
                                         L"InstallLocation", L"UninstallString", L"NoModify", L"NoRepair",
                                         L"EstimatedSize"}));
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"").value(), L"URL:Branchlet Protocol");
    // The shell takes a key for a URL scheme because this value exists; its content is meant to be
    // empty.
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"URL Protocol").value(), L"");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\DefaultIcon", L"").value(), L"\"" + wtarget() + L"\",0");
    // The quotes around %1 keep a link with blanks together as one argument.
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"").value(),
              L"\"" + wtarget() + L"\" \"%1\"");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName").value(), L"Branchlet");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kUninstall, L"InstallLocation").value(), localAppData + L"\\Branchlet");
    // The size is in KiB, rounded up: 1024 bytes count as 1 and 1025 bytes as 2.
    EXPECT_EQ(readRegDWORD(narrowText(kUninstall), "EstimatedSize").value(),
              (readFile(wideText(runningExe())).size() + 1023) / 1024);
    EXPECT_TRUE(isProtocolInstalled());
}

// An older version installed only the file and the scheme: installing over
// it replaces the file and adds the name and the Settings entry.
TEST_F(Install, ReplacesAnOlderInstallAndAddsWhatItLacked) {
    ::CreateDirectoryW((localAppData + L"\\Branchlet").c_str(), nullptr);
    // The text differs from the program's bytes, so the comparison after installing can only hold
    // if the file was really replaced.
    writeFile(wtarget(), "an older Branchlet.exe");
    // A temporary file that already exists must not stop the copy, and must be gone once the
    // rename has succeeded.
    writeFile(wtarget() + L".tmp", "left over from a failed rename");
    setString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"", L"\"" + wtarget() + L"\" \"%1\"");
    ASSERT_TRUE(installProtocol());
    EXPECT_EQ(readFile(wtarget()), readFile(wideText(runningExe())));
    EXPECT_FALSE(fileExists(wtarget() + L".tmp"));
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName").value(), L"Branchlet");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kUninstall, L"UninstallString").value(), L"\"" + wtarget() + L"\" --uninstall");
}

// Keys that cannot be cleared beforehand are written over all the same.
TEST_F(Install, KeysThatCannotBeClearedAreWrittenOver) {
    // Other texts under the same names show that installing overwrites the values and does not
    // merely find them present.
    setString(HKEY_CURRENT_USER, kUninstall, L"DisplayName", L"Something else");
    setString(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName", L"Something else");
    // Refuses every deletion that goes through this pointer. The install must still succeed, so
    // clearing old keys is a best effort whose failure is not reported.
    lazy::RegDeleteTreeW.redirect([](HKEY, LPCWSTR) -> LSTATUS { return ERROR_ACCESS_DENIED; });
    auto installed = installProtocol();
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kUninstall, L"DisplayName").value(), L"Branchlet");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kFriendly, L"FriendlyAppName").value(), L"Branchlet");
}

TEST_F(Install, TargetPathWithSpacesStaysInsideTheQuotes) {
    // This replaces the folder chosen in SetUp. The fixture's target still names the old one, so
    // the expected command is built from this path instead.
    const std::wstring spaced = freshFolder(L"App Data Local");
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", spaced.c_str());
    ASSERT_TRUE(installProtocol());
    // Without quotes around the program path, the command line would be split at the first blank
    // of the folder name.
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command", L"").value(),
              L"\"" + spaced + L"\\Branchlet\\Branchlet.exe\" \"%1\"");
}

TEST_F(Install, WithoutAnAbsoluteLocalAppDataNothingIsCreated) {
    // The path is checked before anything is copied or registered, and its message comes through
    // without the "failed to copy" prefix.
    const std::pair<const wchar_t*, std::string> cases[] = {
        {nullptr, "LOCALAPPDATA environment variable is not set"},
        {L"install-test-rel", "LOCALAPPDATA environment variable is not an absolute path: \"install-test-rel\""},
    };
    for (const auto& [value, message] : cases) {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", value);
        EXPECT_EQ(installProtocol().error().message, message);
        EXPECT_FALSE(fileExists(localAppData + L"\\Branchlet"));
        // A relative LOCALAPPDATA would have put the folder into the current folder of the test
        // program, so that place is checked as well.
        EXPECT_FALSE(fileExists(L"install-test-rel"));
        for (const std::wstring& key : {kScheme, kFriendly, kUninstall}) EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));
    }
}

TEST_F(Install, AFailedWriteStopsAndKeepsWhatWasDone) {
    SetCalls::names.clear();
    // The third write is the default value of DefaultIcon, after the scheme's own two values and
    // before the open command.
    SetCalls::failAt = 3;
    lazy::RegSetValueExW.redirect(&SetCalls::record);
    EXPECT_EQ(installProtocol().error().message, "RegSetValueExW() failed: 5");
    EXPECT_EQ(SetCalls::names.size(), 3u);  // the fourth is not attempted
    // The file is copied before the first registry write, and a failure there does not take it
    // back.
    EXPECT_TRUE(fileExists(wtarget()));
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"").value(), L"URL:Branchlet Protocol");
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kScheme, L"URL Protocol").value(), L"");
    EXPECT_FALSE(getString(HKEY_CURRENT_USER, kScheme + L"\\DefaultIcon", L""));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme + L"\\shell\\open\\command"));
}

// Uninstalling removes the three registry keys and leaves the program file in place.
TEST_F(Install, UninstallTwiceKeepsTheInstalledProgram) {
    ASSERT_TRUE(installProtocol());
    ASSERT_TRUE(uninstallProtocol());
    for (const std::wstring& key : {kScheme, kFriendly, kUninstall}) EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(isProtocolInstalled());
    EXPECT_TRUE(uninstallProtocol());  // nothing registered is success too
    EXPECT_TRUE(fileExists(wtarget()));
}

// The counterpart of SetCalls for deletions, keeping the key paths in order. The key is noted
// before the comparison, so failAt counts from 1 and its initial 0 never matches.
struct DeleteCalls {
    static inline std::vector<std::wstring> keys;
    static inline std::size_t failAt = 0;
    static LSTATUS WINAPI record(HKEY root, LPCWSTR key) {
        keys.push_back(key);
        if (keys.size() == failAt) return ERROR_ACCESS_DENIED;
        return lazy::RegDeleteTreeW.resolve()(root, key);
    }
};

// The Settings entry goes last: whatever a failure leaves can still be
// removed from Settings.
TEST_F(Install, UninstallStopsAtTheFirstKeyThatCannotGo) {
    const std::vector<std::wstring> order{kScheme, kFriendly, kUninstall};
    for (std::size_t failAt = 1; failAt <= order.size(); ++failAt) {
        // Each round installs again because the one before left only part of the keys. The record
        // is emptied and the hook set after installing, so that only the deletions of the
        // uninstall are counted.
        ASSERT_TRUE(installProtocol());
        DeleteCalls::keys.clear();
        DeleteCalls::failAt = failAt;
        lazy::RegDeleteTreeW.redirect(&DeleteCalls::record);
        EXPECT_EQ(uninstallProtocol().error().message, "RegDeleteTreeW failed: 5");
        lazy::RegDeleteTreeW.redirect(nullptr);
        // The list ends with the refused key, which shows that no later key was tried.
        EXPECT_EQ(DeleteCalls::keys, std::vector<std::wstring>(order.begin(), order.begin() + failAt));
        // Keys before the refused one are gone, that one and the later ones remain. With failAt 2
        // the scheme is deleted, while the friendly name (1 + 1 >= 2) and the Settings entry are
        // still there.
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(keyExists(HKEY_CURRENT_USER, order[i]), i + 1 >= failAt) << narrowText(order[i]);
    }
}

// The installed copy is recognised whatever path leads to it; a file with
// the same bytes elsewhere is another file.
TEST_F(Install, SameFileGoesByIdentityNotByPathText) {
    ::CreateDirectoryW((localAppData + L"\\Branchlet").c_str(), nullptr);
    writeFile(wtarget(), "the installed program");
    // The copy has equal bytes but is a file of its own; the hard link is a second name for the
    // very same file.
    const std::wstring copy = localAppData + L"\\Copy of Branchlet.exe", link = localAppData + L"\\Linked.exe";
    writeFile(copy, "the installed program");
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), wtarget().c_str(), nullptr));
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(wtarget().c_str(), buffer, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string shortName = narrowText(std::wstring(buffer, n));
    // Needs a volume that creates 8.3 names. Without them the short path would equal the long one
    // and the cases below would prove nothing.
    ASSERT_NE(shortName, target);
    std::string spelled = target;
    // Upper case and forward slashes still lead to the same file on Windows. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    for (char& c : spelled) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Inserted before the last slash, this gives ".../BRANCHLET/./x/../BRANCHLET.EXE". The folder
    // x need not exist, since Windows resolves ".." in the text of the path.
    spelled.insert(spelled.rfind('/'), "/./x/..");

    // A file that does not exist has no identity, so even the same missing path given twice is not
    // the same file.
    const std::string missing = narrowText(localAppData) + "\\missing.exe";
    const std::tuple<std::string, std::string, bool> cases[] = {
        {target, target, true},
        {target, shortName, true},
        {shortName, target, true},
        {target, spelled, true},
        {target, narrowText(link), true},
        {target, narrowText(copy), false},
        {target, missing, false},
        {missing, missing, false},
        {"", "", false},
    };
    for (const auto& [a, b, same] : cases) EXPECT_EQ(sameFile(a, b), same) << a << " vs " << b;
}

// The command only has to contain "branchlet.exe" in any case: another folder, a longer file name
// or a further ending still count. The dot is required, so "Branchlet exe" does not.
TEST_F(Install, IsProtocolInstalledLooksForTheNameOnly) {
    const std::wstring command = kScheme + L"\\shell\\open\\command";
    const std::pair<std::wstring, bool> cases[] = {
        {L"\"D:\\Elsewhere\\MyBranchlet.exe\" \"%1\"", true},
        {L"\"C:\\X\\BRANCHLET.EXE\" \"%1\"", true},
        {L"\"C:\\X\\Branchlet.exe.old\" \"%1\"", true},
        {L"\"C:\\X\\notepad.exe\" \"%1\"", false},
        {L"Branchlet exe", false},
        {L"", false},
    };
    for (const auto& [value, installed] : cases) {
        setString(HKEY_CURRENT_USER, command, L"", value);
        EXPECT_EQ(isProtocolInstalled(), installed) << narrowText(value);
    }
    // With the whole key gone the answer is a plain no, the same as for an empty command.
    deleteTree(HKEY_CURRENT_USER, kScheme);
    EXPECT_FALSE(isProtocolInstalled());
}

// A copy that fails part-way: the source is a pipe whose writer sends
// more than one chunk and then hangs up, so a read fails after bytes have
// already gone into the temporary file.
TEST_F(Install, ACopyThatFailsPartWayLeavesNeitherTargetNorTemporaryFile) {
    // The process id keeps test programs that run at the same time from meeting on one pipe.
    const std::wstring pipeName = L"\\\\.\\pipe\\branchlet-copy-test-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                     0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // The writer needs its own thread because connecting and writing wait for the other end, which
    // copyFile opens and reads on this one. Flushing waits until all bytes have been read; only
    // then does disconnecting make the next read fail, rather than throw away data still in the
    // pipe.
    std::thread writer([&] {
        ::ConnectNamedPipe(pipe, nullptr);
        // More than the pipe's 65536-byte buffer, so the copy has to read several times before the
        // pipe breaks.
        const std::string chunk(150000, 'x');
        DWORD written = 0;
        ::WriteFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
        ::FlushFileBuffers(pipe);
        ::DisconnectNamedPipe(pipe);
        ::CloseHandle(pipe);
    });
    ::CreateDirectoryW((localAppData + L"\\Branchlet").c_str(), nullptr);
    writeFile(wtarget(), "the old program");

    Status copied = copyFile(narrowText(pipeName), target);
    // Joined before any ASSERT: leaving the test with the thread still joinable would end the
    // whole program.
    writer.join();

    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().message.starts_with("read " + narrowText(pipeName) + ": ")) << copied.error().message;
    // The bytes went into the temporary file, and the target is replaced only by the final rename,
    // so the old program is untouched.
    EXPECT_EQ(readFile(wtarget()), "the old program");
    EXPECT_FALSE(fileExists(wtarget() + L".tmp"));
}

TEST_F(Install, FileErrorsNameTheOperationAndThePath) {
    // A file where the install folder should be.
    writeFile(localAppData + L"\\Branchlet", "not a folder");
    // The folder is created before anything is copied, and the name is taken by a file.
    // installProtocol puts its own prefix before this same message.
    EXPECT_EQ(copyFile(runningExe(), target).error().message,
              "mkdir " + narrowText(localAppData) + "\\Branchlet: " + systemMessage(ERROR_DIRECTORY));
    EXPECT_EQ(installProtocol().error().message, "failed to copy Branchlet.exe to " + target + ": mkdir " +
                                                     narrowText(localAppData) + "\\Branchlet: " +
                                                     systemMessage(ERROR_DIRECTORY));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));

    ::DeleteFileW((localAppData + L"\\Branchlet").c_str());
    const std::string missing = narrowText(localAppData) + "\\missing.exe";
    // With the blocking file deleted the folder step passes, and the missing source is the next
    // thing to fail.
    EXPECT_EQ(copyFile(missing, target).error().message,
              "open " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND));
}

// Windows refuses to replace a program file while it runs: the rename
// fails, the temporary file stays, and the registry is not touched.
TEST_F(Install, ReplacingARunningCopyFailsWithTheCopyMessage) {
    ::CreateDirectoryW((localAppData + L"\\Branchlet").c_str(), nullptr);
    // The real program is used here, not this test program, because it has to stay open with its
    // error box while the install is tried.
    ASSERT_TRUE(::CopyFileW(buildPath(L"Branchlet.exe").c_str(), wtarget().c_str(), FALSE));
    // The installed copy runs, showing its error box for a bad link: by
    // then its image is surely mapped.
    Running busy = start(wtarget(), {L"not a link"});
    ASSERT_TRUE(busy.process);
    auto box = waitForBox(std::chrono::seconds(30));
    ASSERT_TRUE(box);

    auto installed = installProtocol();
    // The box is closed and the program's end awaited before any ASSERT on the result, so that a
    // failure does not leave the copy running.
    clickBox(*box, IDOK);
    EXPECT_EQ(finish(busy), 1);

    ASSERT_FALSE(installed);
    // Only the start is compared, up to the two paths of the rename; the reason Windows gives
    // follows it.
    const std::string prefix = "failed to copy Branchlet.exe to " + target + ": rename " + target + ".tmp " + target + ": ";
    EXPECT_EQ(installed.error().message.substr(0, prefix.size()), prefix) << installed.error().message;
    // Unlike after a failed read, the complete temporary file is kept when only the rename fails.
    EXPECT_TRUE(fileExists(wtarget() + L".tmp"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kScheme));
}

}  // namespace
