// Shared pieces of the Windows test lane: paths of the build's tools and of
// the lane's scratch folder, the message-box driver, process runs with
// redirected output, the registry of the private prefix, and the simulated
// Steam client: its one publisher and the one reader of its journals.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A Linux path of the build tree as wine sees it (Z:\...).
std::wstring buildPath(const std::wstring& relative);
// A path in the lane's folder for test output, outside the source and build
// trees (see tests/windows.cmake); the folder is created on first use.
std::wstring outputPath(const std::wstring& relative);
std::string narrowText(const std::wstring& text);
std::wstring wideText(const std::string& text);

// ---- message boxes -------------------------------------------------------
struct Box {
    HWND window = nullptr;
    std::string text;
    bool yes = false, no = false, ok = false;
    std::string icon;  // "error", "question", "information", "warning", "none" or "other"
    // The rows the text control draws its text on (a box of another
    // process only; -1 when unknown), and the lines of the text itself.
    int rows = -1;
    int lines() const {
        int n = 1;
        for (char c : text) n += c == '\n';
        return n;
    }
};
// Waits, bounded, for a top-level "#32770" window titled `title`.
std::optional<Box> waitForBox(std::chrono::milliseconds timeout, const std::wstring& title = L"Branchlet");
// Presses the button with the given id (IDYES, IDNO, IDOK), once a
// question takes input: a question ignores every answer for a pause after
// it appears.
void clickBox(const Box& box, int id);
// Waits, bounded, until a question's buttons are enabled (at once for a box
// without Yes); false when the box went away or the time ran out.
bool waitForInput(HWND box, std::chrono::milliseconds timeout);
// Waits until no box titled `title` is left.
bool waitForNoBox(std::chrono::milliseconds timeout, const std::wstring& title = L"Branchlet");

// ---- processes -----------------------------------------------------------
struct Running {
    HANDLE process = nullptr;
    std::wstring stdoutPath, stderrPath;
};
// Starts `exe` with `args` quoted by the standard rules, standard output
// and error redirected to fresh files.
// With `redirect` false the program gets no standard handles at all, as
// when Explorer or a browser starts it.
Running start(const std::wstring& exe, const std::vector<std::wstring>& args,
              const std::vector<std::pair<std::wstring, std::optional<std::wstring>>>& environment = {},
              bool redirect = true);
// Waits for the process, bounded; returns its exit status (or -1 on timeout).
int finish(Running& run, std::chrono::milliseconds timeout = std::chrono::seconds(60));
std::string readFile(const std::wstring& path);
std::wstring quoteArgument(const std::wstring& arg);

// A run of a program as the e2e tests see it: its exit status, the boxes it
// showed in order, and what it wrote to standard output and error.
struct Seen {
    std::string text;
    std::string buttons;  // "yes,no" or "ok"
    std::string icon;
};
struct Outcome {
    int status = -3;
    std::vector<Seen> boxes;
    std::string out, err;
};
// Answers the boxes of a running process in order with `clicks` until it
// ends; a box beyond the list is answered with No / OK and still recorded.
Outcome drive(HANDLE process, const std::vector<int>& clicks);
// Starts `exe` with redirected output and drives it (status -3: not started).
Outcome runExe(const std::wstring& exe, const std::vector<std::wstring>& args, const std::vector<int>& clicks = {},
               const std::vector<std::pair<std::wstring, std::optional<std::wstring>>>& environment = {});

// A file's last write time, and setting it far back so that a copy shows.
std::uint64_t writeTime(const std::wstring& path);
void ageFile(const std::wstring& path);

// ---- registry (HKCU unless a root is given) ------------------------------
void deleteTree(HKEY root, const std::wstring& subkey);
void setString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
void setValue(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
              DWORD size);
std::optional<std::wstring> getString(HKEY root, const std::wstring& subkey, const std::wstring& name);
bool keyExists(HKEY root, const std::wstring& subkey);
// Denies everyone all access to HKCU\subkey (creating it first), as a
// policy or another program might; unlockKey gives access back (its owner
// keeps the right to change the key's DACL).
void lockKey(const std::wstring& subkey);
void unlockKey(const std::wstring& subkey);
// Copies a per-user classes tree to the machine-wide classes, where wine's
// shell looks for scheme handlers (wine does not merge HKCU's classes into
// HKEY_CLASSES_ROOT; Windows does).
void mirrorClassesToMachine(const std::wstring& scheme);
// Registers a copy of the recorder in `folder` (by default the tests' own)
// as the handler of steam:// links, with an empty log.
void registerSteamRecorder(const std::wstring& folder = {});
std::wstring recorderLogPath(const std::wstring& folder = {});
// Writes `text` to standard output as it is (the test tools' answers).
void printOut(const std::string& text);

// The lines of `text`, split at '\n'; a last line without one counts too.
std::vector<std::string> splitLines(const std::string& text);

// What the recorder in `folder` received: (time, link) for each start.
std::vector<std::pair<std::uint64_t, std::string>> recordedLaunches(const std::wstring& folder = {});

// ---- the simulated Steam client -------------------------------------------
// The one publisher of the simulated client, for the tests and, through
// tools/simulated_steam.cpp, the demo and the benchmark.
struct FakeSteam {
    std::wstring folder, dll;
    std::vector<std::string> journal() const;  // event texts without timestamps
    std::vector<std::pair<std::uint64_t, std::string>> timedJournal() const;
    // The bytes of the last SetActiveBeta call in hex, its final NUL
    // included; empty when there was none.
    std::string switchedBytes() const;
};
// `folder` holding a copy of the simulated steamclient64.dll of the build
// folder `variant` (fakesteam, fakesteam_noexport) and `scenario`;
// ActiveProcess is published for it unless `publish` is false.
FakeSteam placeFakeSteam(const std::wstring& folder, const std::string& scenario,
                         const std::wstring& variant = L"fakesteam", bool publish = true);
// ActiveProcess as a running Steam publishes it, naming `dll` as its library.
void publishSteamLibrary(const std::wstring& dll);
// A fresh folder holding the simulated client (or the variant without
// CreateInterface), placed as placeFakeSteam does.
FakeSteam makeFakeSteam(const std::string& scenario, bool withExport = true, bool publish = true);
// The same, published, with the variant whose library imports from a second
// DLL that lies only beside it; its load line ends in " dependency=beside".
FakeSteam makeFakeSteamWithDependency(const std::string& scenario);
void withdrawSteam();

// A clean folder in the test output folder for one test.
std::wstring freshFolder(const std::wstring& name);
bool fileExists(const std::wstring& path);
std::uint64_t nowFileTime();  // 100 ns units, comparable across processes

}  // namespace testing_support
