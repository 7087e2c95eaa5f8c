/*
 * Runs the built programs from a test the way a user and the system would, and prepares the
 * surroundings they meet. A program is started with its output sent to files, its message boxes
 * are found by title and answered until it ends, and then its exit code and files are read back.
 * The registry helpers call the system directly, so that preparing and checking do not depend on
 * the code under test. A simulated Steam client is a folder with a library, a scenario and a
 * journal, published through the registry. Files, registry and process environment are the shared
 * state, so everything has to be set up before the program starts.
 */
#include "support_windows.h"

#include <sddl.h>

#include <thread>

#include "text.h"
#include "tools/box_icon.h"

namespace testing_support {

// The cast relies on wchar_t being a 16-bit UTF-16 unit, as it is on Windows.
std::string narrowText(const std::wstring& text) {
    return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
// Text that cannot be converted gives an empty string, which a caller cannot tell from empty
// input.
std::wstring wideText(const std::string& text) {
    auto w = toUtf16(text);
    return w ? std::wstring(reinterpret_cast<const wchar_t*>(w->data()), w->size()) : std::wstring();
}

namespace {
// Wine shows the Linux root as drive Z:, so "/build" with "a/b" becomes Z:\build\a\b.
std::wstring windowsPath(const std::wstring& linuxFolder, const std::wstring& relative) {
    std::wstring path = L"Z:" + linuxFolder + (relative.empty() ? L"" : L"/" + relative);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The worker's own output folder, which wine.sh names (a Linux path) for
// every program it starts: tests that run side by side never share one.
const std::wstring& outputFolder() {
    static const std::wstring folder = [] {
        wchar_t named[4096];
        const DWORD n = ::GetEnvironmentVariableW(L"BRANCHLET_TEST_OUTPUT", named, 4096);
        // The length is 0 when the variable is unset and at least 4096 when it does not fit; both
        // fall back to a folder in the build tree.
        return n > 0 && n < 4096 ? std::wstring(named, n) : wideText(TEST_BUILD_DIR "/test output");
    }();
    return folder;
}
}  // namespace

std::wstring buildPath(const std::wstring& relative) { return windowsPath(wideText(TEST_BUILD_DIR), relative); }

std::wstring outputPath(const std::wstring& relative) {
    // A static initialiser, so the folders are made once per process, on the first call.
    static const bool created = [] {
        // Each folder of the path in turn; those that exist stay as they are.
        const std::wstring folder = windowsPath(outputFolder(), L"");
        // The search starts behind "Z:\". For Z:\a\b it creates Z:\a here; the last folder has no
        // backslash after it and is made by the return statement.
        for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
            ::CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
    }();
    (void)created;
    return windowsPath(outputFolder(), relative);
}

// Counts steps of 100 ns, the unit of file times too, so the result can be compared directly with
// writeTime.
std::uint64_t nowFileTime() {
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// ---- message boxes -------------------------------------------------------

namespace {

// For a box of another process the probe runs on the box's own thread, as a
// message hook: installing it loads the probe DLL there, and the next
// message the box's thread takes runs it, between two messages. It leaves
// its answer in a window property of the box.
std::string iconOf(HWND box, int& rows) {
    DWORD pid = 0;
    const DWORD thread = ::GetWindowThreadProcessId(box, &pid);
    // A box of this process can be asked directly. This path leaves rows as the caller had it.
    if (pid == ::GetCurrentProcessId()) return boxIconName(boxIconCode(box));

    // Loaded once and kept for the rest of the process, so later boxes reuse the same module.
    static HMODULE probe = ::LoadLibraryW(buildPath(L"boxprobe.dll").c_str());
    const auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(probe ? ::GetProcAddress(probe, "probeHook") : nullptr));
    // The thread ID limits the hook to the box's own thread. If the probe or the hook cannot be
    // had, the icon is "unknown" and the test goes on.
    HHOOK installed = hook ? ::SetWindowsHookExW(WH_GETMESSAGE, hook, probe, thread) : nullptr;
    if (!installed) return "unknown";
    std::string result = "unknown";
    // Up to 250 rounds of 20 ms, about five seconds. An idle box takes no messages, so each round
    // posts an empty one to make the hook run.
    for (int i = 0; i < 250; ++i) {
        if (const auto code = reinterpret_cast<UINT_PTR>(::GetPropW(box, L"BranchletTestIcon"))) {
            result = boxIconName(code);
            // A property that is not set reads as 0 and so gives -1, while a stored 3 gives 2.
            rows = static_cast<int>(reinterpret_cast<UINT_PTR>(::GetPropW(box, L"BranchletTestRows"))) - 1;
            break;
        }
        ::PostMessageW(box, WM_NULL, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::UnhookWindowsHookEx(installed);
    return result;
}

}  // namespace

// Looks every 20 ms for a visible dialog with this title and describes it, or gives nothing once
// the time is up. It does not answer the box.
std::optional<Box> waitForBox(std::chrono::milliseconds timeout, const std::wstring& title) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // #32770 is the window class of standard dialogs, message boxes among them.
        HWND window = ::FindWindowW(L"#32770", title.c_str());
        // The dialog becomes visible once its initialisation has filled in
        // text, buttons and icon; before that they may still be missing.
        if (window && ::IsWindowVisible(window)) {
            Box box;
            box.window = window;
            wchar_t text[8192] = {};
            // GetDlgItemText sends WM_GETTEXT and waits for ever: a box
            // whose process hangs would stall the test until CTest's
            // timeout instead of failing it. Not SMTO_ABORTIFHUNG: wine
            // calls a thread hung that has not read its queue for 5 s and
            // is not waiting on it, which a box's thread is until its
            // message loop first runs when it waited that long before
            // (a link waiting for its turn), and then fails at once.
            DWORD_PTR copied = 0;
            // 0xFFFF is the ID a message box gives its text label. The fallback text is used only
            // when the label exists but does not answer; without a label the text stays empty.
            if (HWND label = ::GetDlgItem(window, 0xFFFF);
                label && !::SendMessageTimeoutW(label, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                                                20000, &copied))
                box.text = "(the box's process did not answer within 20 s)";
            else
                box.text = narrowText(text);
            // The buttons present tell a question from a plain notice; drive picks its default
            // answer by them.
            box.yes = ::GetDlgItem(window, IDYES) != nullptr;
            box.no = ::GetDlgItem(window, IDNO) != nullptr;
            box.ok = ::GetDlgItem(window, IDOK) != nullptr;
            box.icon = iconOf(window, box.rows);
            return box;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// A question can keep its Yes button disabled for a while after it appears, and a click in that
// time would be lost. True means the box takes input; false means it vanished or the time ran out.
bool waitForInput(HWND box, std::chrono::milliseconds timeout) {
    if (!::IsWindow(box)) return false;
    HWND yes = ::GetDlgItem(box, IDYES);
    if (!yes) return true;  // only questions pause
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!::IsWindowEnabled(yes)) {
        // Checked in each round, because the box may be closed by someone else while this waits.
        if (!::IsWindow(box) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The click is only posted, so the box may still be up on return; a caller that needs it gone has
// to wait. It is posted even if the box did not take input within 20 seconds.
void clickBox(const Box& box, int id) {
    // As a user would: once the question takes input.
    waitForInput(box.window, std::chrono::seconds(20));
    ::PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box.window, id)));
}

// Any box with this title counts, so a follow-up box that opens in the meantime keeps this
// waiting.
bool waitForNoBox(std::chrono::milliseconds timeout, const std::wstring& title) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!::FindWindowW(L"#32770", title.c_str())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- processes -----------------------------------------------------------

std::wstring quoteArgument(const std::wstring& arg) {
    // The inverse of the standard splitting rules: backslashes double only
    // in front of a quote.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    // Backslashes are held back until the next character shows whether they stand before a quote.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash itself and the
        // third escapes the quote.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// Starts a program and returns at once. The caller owns the process handle until finish closes it;
// a null handle means that the program could not be started.
Running start(const std::wstring& exe, const std::vector<std::wstring>& args,
              const std::vector<std::pair<std::wstring, std::optional<std::wstring>>>& environment, bool redirect) {
    static int counter = 0;
    Running run;
    // Process ID and counter keep the output files of several runs, and of test programs running
    // side by side, apart.
    const std::wstring stem = outputPath(L"run" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                         std::to_wstring(++counter));
    run.stdoutPath = stem + L".out";
    run.stderrPath = stem + L".err";

    // Handles are not inherited by default; without TRUE the child could not write to the two
    // files.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileW(run.stdoutPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = ::CreateFileW(run.stderrPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);

    std::wstring commandLine = quoteArgument(exe);
    for (const auto& a : args) commandLine += L" " + quoteArgument(a);

    // The child's environment: ours, with the given variables changed.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    // The child is created without an environment block and so inherits ours. The variables are
    // therefore changed in this process, with the old values kept for afterwards; a variable given
    // without a value is removed for the child.
    for (const auto& [name, value] : environment) {
        wchar_t buffer[32768];
        const DWORD n = ::GetEnvironmentVariableW(name.c_str(), buffer, 32768);
        saved.emplace_back(name, n ? std::optional<std::wstring>(std::wstring(buffer, n)) : std::nullopt);
        ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without redirection the child inherits no handles and starts detached from the console, and
    // both output files stay empty.
    if (redirect) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = err;
        si.hStdInput = nullptr;
    }
    PROCESS_INFORMATION pi{};
    // The command line is passed as writable memory because CreateProcessW may change it in place.
    if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, redirect, redirect ? 0 : DETACHED_PROCESS,
                         nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        run.process = pi.hProcess;
    }
    // The child has its own copy of the environment by now, so ours can be put back at once.
    for (const auto& [name, value] : saved) ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    ::CloseHandle(out);
    ::CloseHandle(err);
    return run;
}

// Gives the exit code, -1 for a program that had to be ended after the timeout, or -2 for one that
// never started. The handle is closed and cleared, so a second call gives -2.
int finish(Running& run, std::chrono::milliseconds timeout) {
    if (!run.process) return -2;
    if (::WaitForSingleObject(run.process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        ::TerminateProcess(run.process, 99);
        ::CloseHandle(run.process);
        run.process = nullptr;
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(run.process, &code);
    ::CloseHandle(run.process);
    run.process = nullptr;
    return static_cast<int>(code);
}

std::string readFile(const std::wstring& path) {
    // Sharing is allowed in full, so that a log can be read while another process still has it
    // open. A missing file reads as empty text.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string data;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) data.append(chunk, got);
    ::CloseHandle(file);
    return data;
}

// Answers each box with the next entry of clicks. When they run out it takes OK where there is one
// and No otherwise, so that an unexpected question is declined and still recorded.
Outcome drive(HANDLE process, const std::vector<int>& clicks) {
    using namespace std::chrono_literals;
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::size_t next = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The short wait also sets the pace of the loop: the process is checked about every 50 ms
        // while no box is up.
        if (auto box = waitForBox(50ms)) {
            outcome.boxes.push_back({box->text, box->yes ? "yes,no" : (box->ok ? "ok" : "?"), box->icon});
            clickBox(*box, next < clicks.size() ? clicks[next] : (box->ok ? IDOK : IDNO));
            ++next;
            // Until the answered box is gone; the next one may already be up.
            for (const auto until = std::chrono::steady_clock::now() + 10s;
                 ::IsWindow(box->window) && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(20ms);
            // The loop above waits until the answered box is gone, so it is not recorded and
            // clicked twice. Then the next box is looked for before asking whether the process has
            // ended.
            continue;
        }
        if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
    }
    // After 60 seconds the boxes seen so far are returned with the process possibly still running;
    // finish then waits and ends it.
    return outcome;
}

// The whole life of one run: start, answer the boxes, collect the status. The output is read after
// the process has ended, when it is complete.
Outcome runExe(const std::wstring& exe, const std::vector<std::wstring>& args, const std::vector<int>& clicks,
               const std::vector<std::pair<std::wstring, std::optional<std::wstring>>>& environment) {
    Running run = start(exe, args, environment);
    if (!run.process) return {};
    Outcome outcome = drive(run.process, clicks);
    outcome.status = finish(run, std::chrono::seconds(10));
    outcome.out = readFile(run.stdoutPath);
    outcome.err = readFile(run.stderrPath);
    return outcome;
}

// A missing file gives 0, because the structure is zeroed and the call leaves it so.
std::uint64_t writeTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void ageFile(const std::wstring& path) {
    HANDLE f = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The low half comes first in FILETIME. Only the write time is passed on below; the two null
    // arguments keep creation and access time.
    FILETIME old{0x1000000u, 0x01C00000u};
    ::SetFileTime(f, nullptr, nullptr, &old);
    ::CloseHandle(f);
}

// True for folders as well.
bool fileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives an empty folder of this name below the output folder, clearing what an earlier run left
// there.
std::wstring freshFolder(const std::wstring& name) {
    const std::wstring folder = outputPath(name);
    // SHFileOperation would pull in the shell; a small recursive delete does.
    std::vector<std::wstring> stack{folder};
    // Folders in the order they are visited, parents before their children. Removed from the back,
    // each one is empty by its turn: f\a\b, then f\a, then f.
    std::vector<std::wstring> dirs;
    while (!stack.empty()) {
        std::wstring dir = stack.back();
        stack.pop_back();
        dirs.push_back(dir);
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &data);
        // On a first run the folder does not exist; there is nothing to clear, and it is created
        // at the end.
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            std::wstring entry = data.cFileName;
            // Following these two entries would lead back into the same folder without end and up
            // into its parent.
            if (entry == L"." || entry == L"..") continue;
            std::wstring path = dir + L"\\" + entry;
            // Subfolders are put off for a later round. Files are deleted at once, after their
            // attributes are reset, since DeleteFileW refuses a read-only file.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                stack.push_back(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) ::RemoveDirectoryW(it->c_str());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// ---- registry ------------------------------------------------------------

void deleteTree(HKEY root, const std::wstring& subkey) { ::RegDeleteTreeW(root, subkey.c_str()); }

// Creates the key when it is missing and stores the data as given, without matching type and size.
// A failure is not reported, so a test sees it only in what it reads later. An empty name means
// the default value.
void setValue(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
              DWORD size) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

void setString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    // The size is in bytes and includes the NUL: "ab" is stored as 6 bytes.
    setValue(root, subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::optional<std::wstring> getString(HKEY root, const std::wstring& subkey, const std::wstring& name) {
    wchar_t buffer[4096] = {};
    // One unit is held back from the zeroed buffer, so the text is terminated in any case.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegGetValueW(root, subkey.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                       buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Other types, REG_EXPAND_SZ among them, give no value, just like a missing one, so a test
    // also notices a wrong type.
    if (type != REG_SZ) return std::nullopt;
    return std::wstring(buffer);
}

// Asks for read access, so a key locked with lockKey counts as missing here.
bool keyExists(HKEY root, const std::wstring& subkey) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

namespace {
// Takes over the key handle and closes it, even when the description cannot be converted. The
// converted descriptor is allocated by the system and must be freed with LocalFree.
void applyDacl(HKEY key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
        ::LocalFree(sd);
    }
    ::RegCloseKey(key);
}
}  // namespace

// Creates the key if needed, then denies Everyone full access and shuts out inherited entries. The
// handle is opened before the denial takes effect. Undo it with unlockKey, or the key cannot be
// cleaned up.
void lockKey(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        applyDacl(key, L"D:P(D;;KA;;;WD)");
}

void unlockKey(const std::wstring& subkey) {
    HKEY key = nullptr;
    // Asks for nothing but the right to change the access list, which the owner of a key keeps
    // even when all else is denied.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS)
        applyDacl(key, L"D:(A;;KA;;;WD)");
}

void mirrorClassesToMachine(const std::wstring& scheme) {
    const std::wstring machine = L"Software\\Classes\\" + scheme;
    // Copying a tree merges into what is there, so old values are removed first. If the user has
    // no such key, the machine is left without one too.
    deleteTree(HKEY_LOCAL_MACHINE, machine);
    HKEY from = nullptr, to = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, machine.c_str(), 0, KEY_READ, &from) != ERROR_SUCCESS) return;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, machine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) ==
        ERROR_SUCCESS) {
        ::RegCopyTreeW(from, nullptr, to);
        ::RegCloseKey(to);
    }
    ::RegCloseKey(from);
}

namespace {
// Everything about the recorder goes through this default, so that the program, its log and the
// reader agree on the folder.
std::wstring recorderFolder(const std::wstring& folder) { return folder.empty() ? outputPath(L"steam links") : folder; }
}  // namespace

std::wstring recorderLogPath(const std::wstring& folder) { return recorderFolder(folder) + L"\\recorder.exe.log"; }

// Makes a recording program the machine-wide handler of steam links, so that a test can read which
// links were opened. The old log is deleted last, so that later reads show the starts since this
// call.
void registerSteamRecorder(const std::wstring& folder) {
    const std::wstring recorder = recorderFolder(folder) + L"\\recorder.exe";
    ::CreateDirectoryW(recorderFolder(folder).c_str(), nullptr);
    // A copy from an earlier test may still be on its way out; it is the
    // same program unless the build changed it.
    if (writeTime(recorder) != writeTime(buildPath(L"recorder.exe")))
        ::CopyFileW(buildPath(L"recorder.exe").c_str(), recorder.c_str(), FALSE);
    const std::wstring key = L"Software\\Classes\\steam";
    setString(HKEY_LOCAL_MACHINE, key, L"", L"URL:steam protocol");
    // The mere presence of this value, empty as it is, marks the key as a link scheme for the
    // shell.
    setString(HKEY_LOCAL_MACHINE, key, L"URL Protocol", L"");
    // The quotes keep a path with blanks whole and deliver the link as one argument.
    setString(HKEY_LOCAL_MACHINE, key + L"\\shell\\open\\command", L"", L"\"" + recorder + L"\" \"%1\"");
    ::DeleteFileW(recorderLogPath(folder).c_str());
}

void printOut(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // In a last line without a newline the count is larger than what remains, and substr stops
        // at the end of the text. "a\n\nb\n" gives "a", "" and "b", with no empty entry after the
        // final newline.
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

std::vector<std::pair<std::uint64_t, std::string>> recordedLaunches(const std::wstring& folder) {
    // One line per start: time TAB number of arguments TAB first argument.
    std::vector<std::pair<std::uint64_t, std::string>> found;
    const std::string log = readFile(recorderLogPath(folder));
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        // A line without its newline may still be in the middle of being written, so it is left
        // for a later read.
        if (end == std::string::npos) break;
        const std::string line = log.substr(start, end - start);
        // Without any tab both searches find nothing: a + 1 wraps to 0 and the second search fails
        // as well. Such a line, or one with a single tab, is skipped.
        const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (b != std::string::npos) found.emplace_back(std::stoull(line.substr(0, a)), line.substr(b + 1));
        start = end + 1;
    }
    return found;
}

// ---- the simulated Steam client -------------------------------------------

void publishSteamLibrary(const std::wstring& dll) {
    // Any number but zero will do, since a pid of zero counts as Steam not running.
    const DWORD pid = 4242;
    deleteTree(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess");
    setValue(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"pid", REG_DWORD, &pid, sizeof pid);
    setString(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"SteamClientDll64", dll);
}

// Fills a folder that must already exist. The old journal is removed and the scenario written and
// closed before the library is published, so whoever finds it in the registry meets a complete
// client.
FakeSteam placeFakeSteam(const std::wstring& folder, const std::string& scenario, const std::wstring& variant,
                         bool publish) {
    FakeSteam steam;
    steam.folder = folder;
    steam.dll = steam.folder + L"\\steamclient64.dll";
    ::CopyFileW(buildPath(variant + L"\\steamclient64.dll").c_str(), steam.dll.c_str(), FALSE);
    HANDLE file = ::CreateFileW((steam.folder + L"\\scenario.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                nullptr);
    DWORD written = 0;
    ::WriteFile(file, scenario.data(), static_cast<DWORD>(scenario.size()), &written, nullptr);
    ::CloseHandle(file);
    ::DeleteFileW((steam.folder + L"\\journal.txt").c_str());
    if (publish) publishSteamLibrary(steam.dll);
    return steam;
}

FakeSteam makeFakeSteam(const std::string& scenario, bool withExport, bool publish) {
    // Every client gets a folder of its own within the process, steam1, steam2 and so on, so
    // journals do not mix.
    static int counter = 0;
    return placeFakeSteam(freshFolder(L"steam" + std::to_wstring(++counter)), scenario,
                          withExport ? L"fakesteam" : L"fakesteam_noexport", publish);
}

FakeSteam makeFakeSteamWithDependency(const std::string& scenario) {
    // Starts as an ordinary client and then replaces the library in place, so the published path
    // stays right.
    FakeSteam steam = makeFakeSteam(scenario);
    ::CopyFileW(buildPath(L"fakesteam_dep\\steamclient64.dll").c_str(), steam.dll.c_str(), FALSE);
    ::CopyFileW(buildPath(L"fakesteam_dep\\steamclient_dependency.dll").c_str(),
                (steam.folder + L"\\steamclient_dependency.dll").c_str(), FALSE);
    return steam;
}

void withdrawSteam() { deleteTree(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess"); }

std::vector<std::pair<std::uint64_t, std::string>> FakeSteam::timedJournal() const {
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    const std::string data = readFile(folder + L"\\journal.txt");
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        // Unlike the recorder's log, a last line without a newline is kept here.
        if (end == std::string::npos) end = data.size();
        const std::string line = data.substr(start, end - start);
        const std::size_t space = line.find(' ');
        // "123 unload" gives the time 123 and the text "unload"; a line without a blank is
        // skipped.
        if (space != std::string::npos) lines.emplace_back(std::stoull(line.substr(0, space)), line.substr(space + 1));
        start = end + 1;
    }
    return lines;
}

std::string FakeSteam::switchedBytes() const {
    const std::string call = "apps.32 SetActiveBeta bytes=";
    // Each matching line overwrites the one before, so the last switch wins; with no switch the
    // result is empty. From "bytes=6265746100 -> 1" it keeps 6265746100.
    std::string bytes;
    for (const auto& [time, text] : timedJournal())
        if (text.starts_with(call)) bytes = text.substr(call.size(), text.find(' ', call.size()) - call.size());
    return bytes;
}

// Leaves out the times, which differ from run to run, so that a test can compare the whole list
// with fixed text.
std::vector<std::string> FakeSteam::journal() const {
    std::vector<std::string> events;
    for (auto& [time, text] : timedJournal()) events.push_back(text);
    return events;
}

}  // namespace testing_support
