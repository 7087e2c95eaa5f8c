// Loaded into the process that shows a message box (by the box driver,
// through a remote thread), it tells which system icon the box shows:
// only inside that process can the icon be compared with the system's
// shared icons. The answer goes into a window property of the box, which
// other processes can read.
#include <windows.h>

namespace {

// Labels every box of this process that has no answer yet, for as long as
// the process lives: a later box of the same run gets its own answer.
DWORD WINAPI probe(void*) {
    for (;;) {
        HWND box = nullptr;
        while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr))) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(box, &pid);
            // A box is shown only once its initialisation has set the icon.
            if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(box) || ::GetPropW(box, L"BranchletTestIcon"))
                continue;
            HWND control = ::GetDlgItem(box, 0x14);
            if (!control) control = ::GetDlgItem(box, 1088);
            const HICON icon = control ? reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0)) : nullptr;
            // 1 error, 2 question, 3 information, 4 warning, 5 none, 6 other
            UINT_PTR code = icon ? 6 : 5;
            const LPCWSTR known[] = {IDI_HAND, IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION};
            for (int i = 0; i < 4; ++i)
                if (icon && ::LoadIconW(nullptr, known[i]) == icon) code = static_cast<UINT_PTR>(i + 1);
            ::SetPropW(box, L"BranchletTestIcon", reinterpret_cast<HANDLE>(code));
        }
        ::Sleep(20);
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // The work runs on a thread of its own, outside the loader lock.
    if (reason == DLL_PROCESS_ATTACH) {
        if (HANDLE thread = ::CreateThread(nullptr, 0, probe, nullptr, 0, nullptr)) ::CloseHandle(thread);
    }
    return TRUE;
}
