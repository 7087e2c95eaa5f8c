// Holds the test session's desktop open for as long as the session lasts.
//   desktop_keeper <ready-file>
// wineserver closes a desktop one second after its last ordinary user has
// gone, and explorer.exe, which owns the desktop window, quits with it. The
// next program that needs a window then starts a new explorer, which
// inherits that program's standard error: a test's output pipe, held open
// by a process that outlives the test. Tests that come and go one after the
// other kept the desktop in that cycle. This program is a user of the desktop
// that stays: its hidden window keeps the desktop, and the one explorer that
// its first window call starts (on the session's /dev/null), until the
// session's wineserver is stopped. The ready file is written once the
// desktop is up.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BranchletTestDesktopKeeper";
    if (!::RegisterClassW(&windowClass)) return 1;
    // A top-level window (not a message-only one) makes this thread a user
    // of the desktop; it is never shown.
    HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    if (!window) return 1;

    HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    ::CloseHandle(ready);

    // Messages sent to every top-level window (a broadcast, the shell's
    // notifications) must be answered, or their senders would wait.
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
