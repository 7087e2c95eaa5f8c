// Opens a link through the shell, as a browser hands it over, and waits for
// the program that the shell started; prints that program's exit status.
// Wine does not merge HKCU\Software\Classes into HKEY_CLASSES_ROOT as
// Windows does, so the per-user registration of the scheme is first
// mirrored into the machine-wide classes, where wine's shell reads it.
//   demo_open <scheme> <link>
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "support_windows.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    testing_support::mirrorClassesToMachine(argv[1]);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = argv[2];
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info) || !info.hProcess) return 3;
    ::WaitForSingleObject(info.hProcess, 120000);
    DWORD status = 0;
    ::GetExitCodeProcess(info.hProcess, &status);
    const std::string line = "exit status " + std::to_string(status) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 0;
}
