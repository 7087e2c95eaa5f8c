// The floor for start-up measurements: a GUI program built with the
// release flags that does nothing but, given a link, hand it to the shell,
// or, given --box and a text, show the error box Branchlet shows for a
// refused link (same title, text and flags) and end when it is answered.
// shell32 and user32 are loaded only for that call, as Branchlet loads them.
#include <windows.h>

#include <string>

namespace {

template <typename Fn>
Fn systemProc(const wchar_t* library, const char* name) {
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 0;
    if (argc >= 3 && std::wstring(argv[1]) == L"--box") {
        using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
        auto box = systemProc<MessageBoxFn>(L"user32.dll", "MessageBoxW");
        if (box) box(nullptr, argv[2], L"Branchlet", MB_ICONERROR | MB_SETFOREGROUND);
        return 1;
    }
    using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto open = systemProc<ShellExecuteFn>(L"shell32.dll", "ShellExecuteW");
    if (open) open(nullptr, L"open", argv[1], nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}
