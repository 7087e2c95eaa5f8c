// Tells what only the process of a message box can tell about it. The box
// driver installs the hooks below on the box's own thread, which loads this
// DLL into that process and runs them there between two messages; they
// leave their answers in window properties of the box, which other
// processes can read. No thread is ever started in the box's process (wine
// would start it from a signal handler, which deadlocks when the
// interrupted thread was inside malloc).
//   probeHook (WH_GETMESSAGE): which system icon the box shows
//     ("BranchletTestIcon"), and on how many rows its text control draws
//     its text ("BranchletTestRows", rows + 1).
//   flashProbe (WH_CALLWNDPROC): how often the box's caption was drawn
//     inactive while the box was the foreground window
//     ("BranchletTestFlashes"): that is a flash, since becoming or staying
//     active never draws it so.
#include <windows.h>

#include "box_icon.h"

namespace {

// The rows the static control draws: it paints its text with DrawTextW
// into its client rectangle, breaking lines at blanks (DT_WORDBREAK), with
// these flags; the same call with DT_CALCRECT gives the height of what it
// paints, and each row is one font height (no DT_EXTERNALLEADING).
UINT_PTR textRows(HWND box) {
    HWND label = ::GetDlgItem(box, 0xFFFF);
    if (!label) return 0;
    wchar_t text[8192];
    const int length = ::GetWindowTextW(label, text, 8192);
    RECT client;
    ::GetClientRect(label, &client);
    HDC dc = ::GetDC(label);
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    UINT format = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_CALCRECT;
    if (::GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX) format |= DT_NOPREFIX;
    RECT drawn{0, 0, client.right, 0};
    ::DrawTextW(dc, text, length, &drawn, format);
    ::SelectObject(dc, previous);
    ::ReleaseDC(label, dc);
    return metrics.tmHeight > 0 ? static_cast<UINT_PTR>(drawn.bottom / metrics.tmHeight) + 1 : 0;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK probeHook(int code, WPARAM wParam, LPARAM lParam) {
    HWND box = nullptr;
    while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr))) {
        // A box is shown only once its initialisation has set the icon.
        if (::GetWindowThreadProcessId(box, nullptr) == ::GetCurrentThreadId() && ::IsWindowVisible(box) &&
            !::GetPropW(box, L"BranchletTestIcon")) {
            ::SetPropW(box, L"BranchletTestRows", reinterpret_cast<HANDLE>(textRows(box)));
            ::SetPropW(box, L"BranchletTestIcon", reinterpret_cast<HANDLE>(boxIconCode(box)));
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK flashProbe(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code >= 0 && call->message == WM_NCACTIVATE && !call->wParam && ::GetForegroundWindow() == call->hwnd) {
        const auto count = reinterpret_cast<UINT_PTR>(::GetPropW(call->hwnd, L"BranchletTestFlashes"));
        ::SetPropW(call->hwnd, L"BranchletTestFlashes", reinterpret_cast<HANDLE>(count + 1));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
