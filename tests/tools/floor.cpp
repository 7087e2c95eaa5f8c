// The floor for start-up measurements: a GUI program built with the
// release flags that does nothing but, given a link, hand it to the shell.
// shell32 is loaded only for that call, as Branchlet loads it.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 0;
    HMODULE shell32 = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto open = reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void (*)()>(::GetProcAddress(shell32, "ShellExecuteW")));
    if (open) open(nullptr, L"open", argv[1], nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}
