// Loaded into the process that shows a message box (by the box driver,
// through a remote thread), it tells which system icon the box shows:
// only inside that process can the icon be compared with the system's
// shared icons. The answer goes into a window property of the box, which
// other processes can read.
#include <windows.h>

#include "box_icon.h"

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
            ::SetPropW(box, L"BranchletTestIcon", reinterpret_cast<HANDLE>(boxIconCode(box)));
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
