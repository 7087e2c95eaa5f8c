// Stands in for a command prompt: a windowed program that owns a console
// (AllocConsole) and starts another program in it as cmd.exe starts a
// windowed one, with DETACHED_PROCESS and no standard handles, then reads
// back what landed in its console's screen buffer.
//   console_host.exe <result file> <program> [arguments...]
// The result file holds "status=<exit status>\n", then the lines in the
// buffer up to the last one with text, blanks at their ends removed, one per
// line (UTF-8); a line longer than the buffer is wide, which the console
// wraps onto further rows, reads as one line (but one whose character at
// the wrapping column is a blank reads as two). Under wine a child started
// without DETACHED_PROCESS would get the console's handles itself, and so
// would print without attaching.
#include <windows.h>

#include <string>

#include "support_windows.h"

using testing_support::narrowText;
using testing_support::quoteArgument;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    if (!::AllocConsole()) return 3;
    HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    // Wide enough that most lines of the program's output stay in a row.
    ::SetConsoleScreenBufferSize(screen, COORD{200, 200});

    std::wstring commandLine = quoteArgument(argv[2]);
    for (int i = 3; i < argc; ++i) commandLine += L" " + quoteArgument(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string result;
    if (!::CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                          &pi)) {
        result = "status=start failed " + std::to_string(::GetLastError()) + "\n";
    } else {
        DWORD status = 99;
        if (::WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 99);
        ::GetExitCodeProcess(pi.hProcess, &status);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
        result = "status=" + std::to_string(status) + "\n";

        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(screen, &info);
        std::string rows, pending;
        std::wstring row(info.dwSize.X, L' '), line;
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD got = 0;
            ::ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &got);
            line += row.substr(0, got);
            // A row filled to its last cell is a longer line that the
            // console wrapped: the next row goes on with it.
            if (got == static_cast<DWORD>(info.dwSize.X) && got > 0 && row[got - 1] != L' ') continue;
            line.erase(line.find_last_not_of(L' ') + 1);
            pending += narrowText(line) + "\n";
            if (!line.empty()) rows += pending, pending.clear();
            line.clear();
        }
        result += rows;
    }
    HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
