// Stands in for Steam's handler of steam:// links: appends one line per
// start to "<its own path>.log":
//   <FILETIME in 100 ns units> TAB <number of arguments> TAB <first argument>
#include <windows.h>

#include <string>

#include "support_windows.h"

int wmain(int argc, wchar_t** argv) {
    const std::uint64_t now = testing_support::nowFileTime();
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring log = std::wstring(self, n) + L".log";
    const std::string line = std::to_string(now) + "\t" + std::to_string(argc - 1) + "\t" +
                             (argc > 1 ? testing_support::narrowText(argv[1]) : std::string()) + "\n";
    HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                nullptr);
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
