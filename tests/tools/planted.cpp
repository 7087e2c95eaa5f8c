// A DLL planted beside an exe under the name of a library the system loads
// on the program's behalf (uxtheme.dll, imm32.dll). When it is loaded it
// leaves "<its own path>.loaded" and refuses, so the real library is used.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH + 8];
    const DWORD n = ::GetModuleFileNameW(instance, path, MAX_PATH);
    ::lstrcpyW(path + n, L".loaded");
    ::CloseHandle(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return FALSE;
}
