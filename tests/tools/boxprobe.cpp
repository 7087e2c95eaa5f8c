// Tells which system icon a message box of another process shows: only
// inside that process can the icon be compared with the system's shared
// icons. The box driver installs probeHook as a message hook on the box's
// own thread, which loads this DLL into that process and runs the hook there
// between two messages; it leaves the answer in a window property of the
// box, which other processes can read. No thread is ever started in the
// box's process (wine would start it from a signal handler, which deadlocks
// when the interrupted thread was inside malloc).
#include <windows.h>

#include "box_icon.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK probeHook(int code, WPARAM wParam, LPARAM lParam) {
    HWND box = nullptr;
    while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr))) {
        // A box is shown only once its initialisation has set the icon.
        if (::GetWindowThreadProcessId(box, nullptr) == ::GetCurrentThreadId() && ::IsWindowVisible(box) &&
            !::GetPropW(box, L"BranchletTestIcon"))
            ::SetPropW(box, L"BranchletTestIcon", reinterpret_cast<HANDLE>(boxIconCode(box)));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
