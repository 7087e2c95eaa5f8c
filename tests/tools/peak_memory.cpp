// Starts a program, waits for it to end, and prints the peak working set of
// that process (PROCESS_MEMORY_COUNTERS.PeakWorkingSetSize) in KiB, its
// exit status, this program's own peak for comparison, and whether the
// figure was read at the exit itself:
//   peak_memory <program> [arguments...]
//   -> "peak_working_set_kib <n>\nexit_status <n>\nown_peak_kib <n>\nat_exit yes|no\n"
//
// The figure must be read while the process still exists, and once it has
// ended there is nothing left to read (under wine the counters of an ended
// process are all zero). So the program is started under this one as its
// debugger, with a breakpoint on ntdll's RtlExitUserProcess, where every
// normal exit passes (ExitProcess, returning from the entry, exit()): at
// that moment the process has done all its work and still exists. A
// process that ends any other way (a crash, a fail-fast) is reported with
// the last figure read, at its last debug event.
#include <windows.h>
#include <psapi.h>

#include <string>

namespace {

void print(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The rest of this program's command line, exactly as it was written.
std::wstring commandTail() {
    const wchar_t* p = ::GetCommandLineW();
    bool quoted = false;
    for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p)
        if (*p == L'"') quoted = !quoted;
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

SIZE_T peakOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

}  // namespace

int wmain() {
    std::wstring command = commandTail();
    if (command.empty()) {
        print("usage: peak_memory <program> [arguments...]\n");
        return 2;
    }
    // ntdll is mapped at the same address in every process of a session.
    auto* exitHook = reinterpret_cast<unsigned char*>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlExitUserProcess")));
    // Windows gives a program started under a debugger its debug heap, which
    // the program would never have on its own.
    ::SetEnvironmentVariableW(L"_NO_DEBUG_HEAP", L"1");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!exitHook || !::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                                       nullptr, &startup, &child)) {
        print("cannot start: " + std::to_string(::GetLastError()) + "\n");
        return 2;
    }
    ::DebugSetProcessKillOnExit(TRUE);

    SIZE_T peak = 0;
    DWORD status = 0;
    unsigned char saved = 0;
    bool armed = false, atExit = false;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, INFINITE)) break;
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT: {
                if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
                const unsigned char trap = 0xCC;
                armed = ::ReadProcessMemory(child.hProcess, exitHook, &saved, 1, nullptr) &&
                        ::WriteProcessMemory(child.hProcess, exitHook, &trap, 1, nullptr);
                ::FlushInstructionCache(child.hProcess, exitHook, 1);
                break;
            }
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT: {
                const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
                if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                } else if (armed && record.ExceptionAddress == exitHook) {
                    // The exit has begun: everything the program did is in
                    // the figure. Put the instruction back and let it run.
                    atExit = true;
                    peak = peakOf(child.hProcess);
                    ::WriteProcessMemory(child.hProcess, exitHook, &saved, 1, nullptr);
                    ::FlushInstructionCache(child.hProcess, exitHook, 1);
                    if (HANDLE thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId)) {
                        CONTEXT context{};
                        context.ContextFlags = CONTEXT_CONTROL;
                        ::GetThreadContext(thread, &context);
                        context.Rip = reinterpret_cast<DWORD64>(exitHook);
                        ::SetThreadContext(thread, &context);
                        ::CloseHandle(thread);
                    }
                    armed = false;
                }
                break;
            }
            case EXIT_PROCESS_DEBUG_EVENT:
                status = event.u.ExitProcess.dwExitCode;
                running = false;
                break;
            default:
                break;
        }
        if (!atExit) {
            const SIZE_T now = peakOf(child.hProcess);
            if (now > peak) peak = now;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    print("peak_working_set_kib " + std::to_string(peak / 1024) + "\nexit_status " + std::to_string(status) +
          "\nown_peak_kib " + std::to_string(peakOf(::GetCurrentProcess()) / 1024) + "\nat_exit " +
          (atExit ? "yes" : "no") + "\n");
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return 0;
}
