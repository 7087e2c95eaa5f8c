#include "console_windows.h"

#include <windows.h>

#include "text.h"

namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The two streams' handles, settled at the first write. A windowed program
// started from a command prompt without redirection has no standard
// handles; it then writes to the console of the process that started it,
// if there is one. Both handles are read before attaching, so a stream
// that was redirected stays redirected whatever the attaching does to the
// standard handles. AllocConsole is never called: no console window of its
// own ever opens.
HANDLE* streams() {
    static HANDLE handles[2];
    static bool settled = false;
    if (!settled) {
        settled = true;
        handles[0] = ::GetStdHandle(STD_OUTPUT_HANDLE);
        handles[1] = ::GetStdHandle(STD_ERROR_HANDLE);
        if ((!usable(handles[0]) || !usable(handles[1])) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
            HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
            for (HANDLE& handle : handles)
                if (!usable(handle)) handle = console;
        }
    }
    return handles;
}

bool failed = false;

// WriteFile writes the bytes as they are: "\n" stays a lone line feed,
// which the C runtime's text mode would turn into "\r\n".
bool writeBytes(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
        if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

// A console shows bytes in its own code page; in UTF-16 through
// WriteConsoleW every character shows as itself.
bool writeConsole(HANDLE handle, std::string_view text) {
    const auto wtext = toUtf16(text);
    if (!wtext) return writeBytes(handle, text);  // a NUL character: the bytes, as to a file
    std::u16string_view rest = *wtext;
    while (!rest.empty()) {
        // Bounded chunks, never splitting a surrogate pair.
        DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
        if (chunk < rest.size() && rest[chunk - 1] >= 0xD800 && rest[chunk - 1] < 0xDC00) --chunk;
        DWORD written = 0;
        if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return false;
        rest.remove_prefix(written);
    }
    return true;
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return usable(handle) && ::GetConsoleMode(handle, &mode);
}

void writeTo(int stream, std::string_view text) {
    HANDLE handle = streams()[stream];
    if (!usable(handle) || text.empty()) return;
    if (!(isConsole(handle) ? writeConsole(handle, text) : writeBytes(handle, text))) failed = true;
}

}  // namespace

bool outputFailed() { return failed; }

void writeStdout(std::string_view text) { writeTo(0, text); }
bool stdoutIsConsole() { return isConsole(streams()[0]); }
void writeStderr(std::string_view text) { writeTo(1, text); }
