// Runs a program to its end and prints its peak working set in KiB:
//   peakmem <exe> [args...]
#include <windows.h>
#include <psapi.h>

#include <string>

#include "support_windows.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::vector<std::wstring> args(argv + 2, argv + argc);
    testing_support::Running run = testing_support::start(argv[1], args);
    if (!run.process) return 3;
    ::WaitForSingleObject(run.process, 60000);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(run.process, &counters, sizeof counters);
    const std::string line = std::to_string(counters.PeakWorkingSetSize / 1024) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    testing_support::finish(run);
    return 0;
}
