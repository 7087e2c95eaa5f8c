#include "message_box_windows.h"

#include <initializer_list>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "message_box.h"
#include "text.h"
#include "wide_windows.h"

namespace {

// The procedures this unit calls, each bound at its first call; MessageBoxW
// and AllowSetForegroundWindow are the program's own (lazy_windows.h).
constinit LazyLibrary gdi32{L"gdi32.dll"};
using lazy::user32;
namespace proc {
constinit LAZY_PROC(user32, SetWindowsHookExW);
constinit LAZY_PROC(user32, UnhookWindowsHookEx);
constinit LAZY_PROC(user32, CallNextHookEx);
constinit LAZY_PROC(user32, GetClassNameW);
constinit LAZY_PROC(user32, SetWindowLongPtrW);
constinit LAZY_PROC(user32, CallWindowProcW);
constinit LAZY_PROC(user32, GetDlgItem);
constinit LAZY_PROC(user32, EnableWindow);
constinit LAZY_PROC(user32, SetTimer);
constinit LAZY_PROC(user32, KillTimer);
constinit LAZY_PROC(user32, EndDialog);
constinit LAZY_PROC(user32, SendMessageW);
constinit LAZY_PROC(user32, PostMessageW);
constinit LAZY_PROC(user32, GetDC);
constinit LAZY_PROC(user32, ReleaseDC);
constinit LAZY_PROC(user32, DrawTextW);
constinit LAZY_PROC(user32, GetClientRect);
constinit LAZY_PROC(user32, GetWindowRect);
constinit LAZY_PROC(user32, SetWindowPos);
constinit LAZY_PROC(user32, MonitorFromWindow);
constinit LAZY_PROC(user32, GetMonitorInfoW);
constinit LAZY_PROC(user32, SetPropW);
constinit LAZY_PROC(user32, GetPropW);
constinit LAZY_PROC(user32, RemovePropW);
constinit LAZY_PROC(user32, RegisterWindowMessageW);
constinit LAZY_PROC(user32, FlashWindowEx);
constinit LAZY_PROC(user32, SetForegroundWindow);
constinit LAZY_PROC(user32, FindWindowExW);
constinit LAZY_PROC(user32, IsWindowVisible);
constinit LAZY_PROC(user32, GetWindowThreadProcessId);
constinit LAZY_PROC(user32, IsChild);
constinit LAZY_PROC(user32, GetAsyncKeyState);
constinit LAZY_PROC(user32, GetActiveWindow);
constinit LAZY_PROC(gdi32, SelectObject);
}  // namespace proc

// Owners of what the unit acquires: the hook, and a window's device context.
struct HookTraits {
    using Handle = HHOOK;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { proc::UnhookWindowsHookEx(h); }
};
struct WindowDC {
    HWND window = nullptr;
    HDC dc = nullptr;
    bool operator==(const WindowDC&) const = default;
};
struct WindowDCTraits {
    using Handle = WindowDC;
    static Handle invalid() { return {}; }
    static void close(Handle h) { proc::ReleaseDC(h.window, h.dc); }
};

constexpr UINT_PTR kPauseTimer = 0x4272;
constexpr wchar_t kHolderProperty[] = L"Branchlet.HoldsTurn";
constexpr wchar_t kCallMessage[] = L"Branchlet.ComeToTheFront";
// The static control that holds a message box's text.
constexpr int kTextControl = 0xFFFF;

// The one box being shown: boxes are modal and this program shows one at a
// time, from one thread.
struct Guard {
    const wchar_t* text = nullptr;
    bool question = false;
    bool holdsTurn = false;
    HWND box = nullptr;
    WNDPROC original = nullptr;
    bool paused = false;
    bool didNotFit = false;
    HWND focus = nullptr;  // the default button, which gets the focus when the pause ends
    // The letter that was Yes's mnemonic (upper case), taken from its text.
    wchar_t yesLetter = 0;
    // The keys that were down when the pause ended: they answer nothing
    // until they have been released.
    bool held[256] = {};
    // The pause ended while the box was not its thread's active window:
    // the focus goes to the default button when it is activated.
    bool focusWhenActivated = false;
};
Guard guard;
bool marking = false;
bool avoiding = false;
RECT avoided{};
UINT callMessage = 0;

[[gnu::always_inline]] inline RECT workArea(HWND box) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    proc::GetMonitorInfoW(proc::MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

[[gnu::always_inline]] inline bool within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

[[gnu::always_inline]] inline bool fitsItsMonitor(HWND box) {
    RECT window;
    return proc::GetWindowRect(box, &window) && within(window, workArea(box));
}

// The width, in the text control's own font, of the widest line of the
// box's text: as wide as the control must be to break no line itself.
[[gnu::always_inline]] inline int widestLine(HWND label) {
    const Unique<WindowDCTraits> owned({label, proc::GetDC(label)});
    const HDC dc = owned.get().dc;
    const HGDIOBJ previous =
        proc::SelectObject(dc, reinterpret_cast<HGDIOBJ>(proc::SendMessageW(label, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const wchar_t* line = guard.text;;) {
        const wchar_t* end = line;
        while (*end && *end != L'\n') ++end;
        RECT r{};
        // The flags the static control draws its text with, on one row.
        proc::DrawTextW(dc, line, static_cast<int>(end - line), &r,
                            DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_CALCRECT);
        if (r.right > widest) widest = r.right;
        if (!*end) break;
        line = end + 1;
    }
    proc::SelectObject(dc, previous);  // before the context is released
    return widest;
}

[[gnu::always_inline]] inline int clientWidth(HWND window) {
    RECT client{};
    proc::GetClientRect(window, &client);
    return client.right;
}

// Moves the box so that its Yes does not lie where the previous run's Yes
// was: below it, or else above it, whichever keeps the box within its
// monitor's work area.
[[gnu::always_inline]] inline void keepYesClear(HWND box) {
    RECT yes, window;
    HWND button = proc::GetDlgItem(box, IDYES);
    if (!avoiding || !button || !proc::GetWindowRect(button, &yes) || !proc::GetWindowRect(box, &window)) return;
    if (yes.right <= avoided.left || avoided.right <= yes.left || yes.bottom <= avoided.top || avoided.bottom <= yes.top)
        return;
    const int height = yes.bottom - yes.top;
    const RECT work = workArea(box);
    for (const int dy : {avoided.bottom - yes.top + height, avoided.top - yes.bottom - height}) {
        if (window.top + dy >= work.top && window.bottom + dy <= work.bottom) {
            proc::SetWindowPos(box, nullptr, window.left, window.top + dy, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
    }
}

[[gnu::always_inline]] inline wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; }

// Takes the mnemonic off Yes: a dialog takes a button's mnemonic letter
// without Alt while the focus is on a button, so one stray "y" would answer
// Yes. "&&" stands for an ampersand and stays.
[[gnu::always_inline]] inline void dropYesMnemonic(HWND box) {
    HWND yes = proc::GetDlgItem(box, IDYES);
    wchar_t text[64];
    if (!yes || proc::SendMessageW(yes, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text)) <= 0) return;
    for (wchar_t* c = text; *c; ++c) {
        if (*c != L'&') continue;
        if (c[1] == L'&') {
            ++c;
            continue;
        }
        guard.yesLetter = upper(c[1]);
        for (wchar_t* rest = c; *rest; ++rest) rest[0] = rest[1];
        proc::SendMessageW(yes, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        return;
    }
}

[[gnu::always_inline]] inline void startPause(HWND box) {
    guard.focusWhenActivated = false;  // the end of this pause decides again
    if (!guard.paused) {
        guard.paused = true;
        proc::EnableWindow(proc::GetDlgItem(box, IDYES), FALSE);
        proc::EnableWindow(proc::GetDlgItem(box, IDNO), FALSE);
    }
    proc::SetTimer(box, kPauseTimer, messagebox::kPauseMilliseconds, nullptr);
}

[[gnu::always_inline]] inline void closeUnanswered(HWND box) {
    guard.didNotFit = true;
    proc::EndDialog(box, IDNO);
}

[[gnu::always_inline]] inline void focusTheDefault(HWND box) {
    guard.focusWhenActivated = false;
    if (guard.focus) proc::SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(guard.focus), TRUE);
}

[[gnu::always_inline]] inline void endPause(HWND box) {
    proc::KillTimer(box, kPauseTimer);
    if (!guard.paused) return;
    // Moved or grown partly off the screen while paused: never answered.
    if (!fitsItsMonitor(box)) return closeUnanswered(box);
    guard.paused = false;
    // A key held since the box appeared (auto-repeating under the user's
    // typing) must not answer the moment it can.
    for (int key = VK_BACK; key < 255; ++key) guard.held[key] = proc::GetAsyncKeyState(key) < 0;
    // No first, with the focus on it, Yes last: by the time anything can
    // answer Yes, a key already goes to the default answer.
    proc::EnableWindow(proc::GetDlgItem(box, IDNO), TRUE);
    // Setting the focus activates the window it lies in. A box that is not
    // its thread's active window (the user went on in another program, which
    // took the activation away) would become the active window behind that
    // program's, and coming to the front later would not activate it again:
    // its caption would stay drawn inactive, and the flash of a call to the
    // front would only draw it active. Such a box takes the focus when it is
    // activated, before any key reaches it.
    if (proc::GetActiveWindow() == box) focusTheDefault(box);
    else guard.focusWhenActivated = true;
    proc::EnableWindow(proc::GetDlgItem(box, IDYES), TRUE);
}

LRESULT CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = guard.original;
    switch (message) {
        case WM_INITDIALOG: {
            // The box lays itself out from its text control's width, breaking
            // the lines that are wider: made as wide as the widest line
            // first, it breaks none, and the box grows and stays centred
            // around it.
            HWND label = proc::GetDlgItem(box, kTextControl);
            const int widest = guard.question && label && guard.text ? widestLine(label) : 0;
            // Two pixels of room, so that no rounding breaks the widest line.
            if (widest > clientWidth(label))
                proc::SetWindowPos(label, nullptr, 0, 0, widest + 2, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            const LRESULT result = proc::CallWindowProcW(original, box, message, wParam, lParam);
            if (guard.holdsTurn) proc::SetPropW(box, kHolderProperty, reinterpret_cast<HANDLE>(1));
            if (guard.question) {
                // Every question's default answer is No.
                guard.focus = proc::GetDlgItem(box, IDNO);
                dropYesMnemonic(box);
                keepYesClear(box);
                // A box that would still break a line, or that does not lie
                // on its monitor whole, is never answered.
                if (clientWidth(label) < widest || !fitsItsMonitor(box)) closeUnanswered(box);
                else startPause(box);
            } else if (!fitsItsMonitor(box)) {
                // Its OK or its text would lie off the screen.
                closeUnanswered(box);
            }
            return result;
        }
        case WM_COMMAND:
            // Whatever sends it (a button, Enter, Escape, a mnemonic, the
            // close button), no answer is taken during the pause.
            if (guard.paused) return 0;
            // Escape and the close button send IDCANCEL, which a Yes/No box
            // has no button for: the answer is No.
            if (guard.question && LOWORD(wParam) == IDCANCEL) {
                proc::EndDialog(box, IDNO);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && guard.focusWhenActivated) {
                // After the dialog's own handling of the activation, which
                // would otherwise have the last word on the focus.
                const LRESULT result = proc::CallWindowProcW(original, box, message, wParam, lParam);
                focusTheDefault(box);
                return result;
            }
            break;
        case WM_TIMER:
            if (wParam == kPauseTimer) {
                endPause(box);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            proc::RemovePropW(box, kHolderProperty);
            guard.box = nullptr;
            break;
        default:
            if (message == callMessage && callMessage) {
                proc::SetForegroundWindow(box);
                FLASHWINFO flash{sizeof flash, box, FLASHW_ALL | FLASHW_TIMERNOFG, 3, 0};
                proc::FlashWindowEx(&flash);
                // In front again, perhaps under the user's typing.
                if (guard.question) startPause(box);
                return 0;
            }
            break;
    }
    return proc::CallWindowProcW(original, box, message, wParam, lParam);
}

// Sees every message the box's thread takes from its queue, before the
// dialog does: after the pause a question answers only a deliberate key. A
// message set to WM_NULL here is taken and does nothing.
LRESULT CALLBACK inputFilter(int code, WPARAM wParam, LPARAM lParam) {
    MSG& m = *reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && guard.question && guard.box && !guard.paused &&
        (m.hwnd == guard.box || proc::IsChild(guard.box, m.hwnd))) {
        // Bit 30: the key was already down (auto-repeat), whoever it was
        // typed for.
        const bool repeated = (m.lParam >> 30) & 1;
        bool& held = guard.held[m.wParam & 0xFF];
        switch (m.message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                if (repeated || held) m.message = WM_NULL;
                break;
            case WM_KEYUP:
            case WM_SYSKEYUP:
                if (held) m.message = WM_NULL;
                held = false;
                break;
            case WM_CHAR:
            case WM_SYSCHAR:
                if (repeated || (guard.yesLetter && upper(static_cast<wchar_t>(m.wParam)) == guard.yesLetter))
                    m.message = WM_NULL;
                break;
        }
    }
    return proc::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Takes over the box's window procedure as the box is created, before its
// initialisation. The first dialog created while the box is being shown is
// the box; its controls are of other classes.
LRESULT CALLBACK cbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && !guard.box) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // The dialog class, "#32770": its name read as two 64-bit words.
        unsigned long long name[2] = {};
        if (proc::GetClassNameW(window, reinterpret_cast<wchar_t*>(name), 8) == 6 &&
            name[0] == 0x0037'0032'0033'0023ull && name[1] == 0x0030'0037ull) {
            guard.box = window;
            guard.original = reinterpret_cast<WNDPROC>(
                proc::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&boxProc)));
        }
    }
    return proc::CallNextHookEx(nullptr, code, wParam, lParam);
}

int showWide(const wchar_t* text, const wchar_t* title, UINT flags) {
    guard = Guard{};
    guard.text = text;
    guard.question = (flags & MB_TYPEMASK) == MB_YESNO;
    guard.holdsTurn = marking;
    if (!callMessage) callMessage = proc::RegisterWindowMessageW(kCallMessage);
    int answer = 0;
    {
        const Unique<HookTraits> cbt(proc::SetWindowsHookExW(WH_CBT, &cbtHook, nullptr, ::GetCurrentThreadId()));
        const Unique<HookTraits> input(
            guard.question ? proc::SetWindowsHookExW(WH_GETMESSAGE, &inputFilter, nullptr, ::GetCurrentThreadId())
                           : nullptr);
        if ((cbt && input) || !guard.question) answer = lazy::MessageBoxW(nullptr, text, title, flags);
    }
    if (guard.question) avoiding = false;
    guard.box = nullptr;
    return guard.didNotFit ? kAnswerDidNotFit : answer;
}

}  // namespace

int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags) {
    const auto wtitle = toUtf16(title);
    const auto wtext = toUtf16(text);
    return showWide(wtext ? wide(*wtext) : nullptr, wtitle ? wide(*wtitle) : nullptr, flags | MB_SETFOREGROUND);
}

Answer ask(std::string_view question) {
    const int answer = showMessageBox(kBoxTitle, question, kBoxQuestion);
    return answer == kAnswerYes ? Answer::yes : answer == kAnswerDidNotFit ? Answer::didNotFit : Answer::no;
}

namespace messagebox {

void markBoxesHoldingTheTurn() { marking = true; }

void keepNextYesClearOf(const RECT& area) {
    avoided = area;
    avoiding = true;
}

HWND turnHolderBox() {
    HWND box = nullptr;
    while ((box = proc::FindWindowExW(nullptr, box, L"#32770", nullptr))) {
        DWORD process = 0;
        proc::GetWindowThreadProcessId(box, &process);
        if (process != ::GetCurrentProcessId() && proc::IsWindowVisible(box) &&
            proc::GetPropW(box, kHolderProperty))
            return box;
    }
    return nullptr;
}

void callToFront(HWND box) {
    DWORD process = 0;
    proc::GetWindowThreadProcessId(box, &process);
    // A run started for a clicked link may take the foreground; it lends
    // that to the box it waits for.
    lazy::AllowSetForegroundWindow(process);
    if (!callMessage) callMessage = proc::RegisterWindowMessageW(kCallMessage);
    proc::PostMessageW(box, callMessage, 0, 0);
}

bool yesArea(HWND box, RECT& area) {
    HWND yes = proc::GetDlgItem(box, IDYES);
    return yes && proc::GetWindowRect(yes, &area);
}

}  // namespace messagebox
