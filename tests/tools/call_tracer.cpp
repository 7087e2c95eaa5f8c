// Runs a program under the debugging API and journals, in call order, two
// procedures it reaches through the system's own libraries, with their
// arguments: user32's AllowSetForegroundWindow and shell32's ShellExecuteW.
// A breakpoint on each procedure's first instruction stops the program
// there; the tracer reads the arguments from the registers of the x64
// convention (the first in RCX, the third in R8), removes the breakpoint
// and lets the call go on unchanged. Nothing in the traced program is
// built for this.
//   call_tracer.exe <journal> <program> [arguments...]   the program's exit status
//   call_tracer.exe --wait                               waits until it is ended
// Journal lines: "AllowSetForegroundWindow <pid>", "ShellExecuteW <file>".
#include <windows.h>

#include <array>
#include <cwctype>
#include <map>
#include <string>

#include "support_windows.h"

namespace {

struct Breakpoint {
    const wchar_t* library;
    const char* procedure;
    std::uintptr_t address = 0;
    BYTE original = 0;
};
Breakpoint g_points[] = {{L"user32.dll", "AllowSetForegroundWindow"}, {L"shell32.dll", "ShellExecuteW"}};

template <typename T>
T readRemote(HANDLE process, std::uintptr_t address) {
    T value{};
    ::ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value, nullptr);
    return value;
}

// The name a loaded module gives itself in its export directory.
std::wstring moduleName(HANDLE process, std::uintptr_t base) {
    const auto dos = readRemote<IMAGE_DOS_HEADER>(process, base);
    const auto nt = readRemote<IMAGE_NT_HEADERS64>(process, base + dos.e_lfanew);
    const DWORD exports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
    if (!exports) return {};
    const auto directory = readRemote<IMAGE_EXPORT_DIRECTORY>(process, base + exports);
    const auto name = readRemote<std::array<char, 64>>(process, base + directory.Name);
    std::wstring out;
    for (char c : name) {
        if (!c) break;
        out += static_cast<wchar_t>(std::towlower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The same library in this process lies at another base, with the same
// layout: the procedure's offset carries over.
void arm(HANDLE process, std::uintptr_t base, Breakpoint& point) {
    HMODULE own = ::LoadLibraryW(point.library);
    const auto procedure = reinterpret_cast<std::uintptr_t>(own ? ::GetProcAddress(own, point.procedure) : nullptr);
    if (!procedure) return;
    point.address = base + (procedure - reinterpret_cast<std::uintptr_t>(own));
    point.original = readRemote<BYTE>(process, point.address);
    const BYTE trap = 0xCC;
    ::WriteProcessMemory(process, reinterpret_cast<void*>(point.address), &trap, 1, nullptr);
    ::FlushInstructionCache(process, reinterpret_cast<void*>(point.address), 1);
}

void append(const std::wstring& journal, const std::string& line) {
    HANDLE file = ::CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const std::string text = line + "\n";
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string remoteText(HANDLE process, std::uintptr_t address) {
    std::wstring text;
    for (int i = 0; address && i < 4096; ++i) {
        const auto c = readRemote<wchar_t>(process, address + 2 * i);
        if (!c) break;
        text += c;
    }
    return testing_support::narrowText(text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--wait") {
        ::Sleep(INFINITE);
        return 0;
    }
    if (argc < 3) return 2;
    const std::wstring journal = argv[1];
    ::DeleteFileW(journal.c_str());
    std::wstring commandLine = testing_support::quoteArgument(argv[2]);
    for (int i = 3; i < argc; ++i) commandLine += L" " + testing_support::quoteArgument(argv[i]);

    // The traced program writes where this one's standard handles lead.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                          &si, &pi))
        return 3;

    std::map<DWORD, HANDLE> threads{{pi.dwThreadId, pi.hThread}};
    DWORD status = 4;
    for (;;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, 120000)) break;
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case CREATE_THREAD_DEBUG_EVENT:
            threads[event.dwThreadId] = event.u.CreateThread.hThread;
            break;
        case LOAD_DLL_DEBUG_EVENT: {
            if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
            const auto base = reinterpret_cast<std::uintptr_t>(event.u.LoadDll.lpBaseOfDll);
            const std::wstring name = moduleName(pi.hProcess, base);
            for (Breakpoint& point : g_points)
                if (!point.address && name == point.library) arm(pi.hProcess, base, point);
            break;
        }
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            answer = DBG_EXCEPTION_NOT_HANDLED;
            if (record.ExceptionCode != EXCEPTION_BREAKPOINT) break;
            answer = DBG_CONTINUE;  // the loader's own breakpoint, or one of ours
            const auto at = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
            for (Breakpoint& point : g_points) {
                // Reported at the trap or just after it, as the system has it.
                if (point.address < 2 || (at != point.address && at != point.address + 1) || !threads.count(event.dwThreadId))
                    continue;
                HANDLE thread = threads[event.dwThreadId];
                CONTEXT context{};
                context.ContextFlags = CONTEXT_FULL;
                ::GetThreadContext(thread, &context);
                append(journal, &point == &g_points[0]
                                    ? "AllowSetForegroundWindow " + std::to_string(static_cast<DWORD>(context.Rcx))
                                    : "ShellExecuteW " + remoteText(pi.hProcess, context.R8));
                const auto trap = reinterpret_cast<void*>(point.address);
                ::WriteProcessMemory(pi.hProcess, trap, &point.original, 1, nullptr);
                ::FlushInstructionCache(pi.hProcess, trap, 1);
                context.Rip = point.address;  // run the restored first instruction
                ::SetThreadContext(thread, &context);
                point.address = 1;  // hit once; never armed again
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            status = event.u.ExitProcess.dwExitCode;
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}
