#include "message_box_windows.h"

#include <initializer_list>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "message_box.h"
#include "text.h"
#include "wide_windows.h"

namespace {

// The procedures this unit calls, bound together from the system directory
// at the first box: one table costs the exe far less than a lazy procedure
// each. (The helpers below that are inlined by force are so for the same
// reason: each function the exe keeps costs it unwind entries.) Every call goes through BOX_CALL with the SDK's own declaration,
// so a call with the wrong arguments does not compile.
#define BOX_PROCS(X)                                                                                                   \
    X(user32, SetWindowsHookExW) X(user32, UnhookWindowsHookEx) X(user32, CallNextHookEx) X(user32, GetClassNameW)      \
    X(user32, SetWindowLongPtrW) X(user32, CallWindowProcW) X(user32, GetDlgItem) X(user32, EnableWindow)               \
    X(user32, SetTimer) X(user32, KillTimer) X(user32, EndDialog) X(user32, SendMessageW) X(user32, PostMessageW)       \
    X(user32, GetDC) X(user32, ReleaseDC) X(user32, DrawTextW) X(user32, GetClientRect) X(user32, GetWindowRect)        \
    X(user32, SetWindowPos) X(user32, MonitorFromWindow) X(user32, GetMonitorInfoW)                                     \
    X(user32, SetPropW) X(user32, GetPropW) X(user32, RemovePropW) X(user32, RegisterWindowMessageW)                    \
    X(user32, FlashWindowEx) X(user32, SetForegroundWindow) X(user32, FindWindowExW) X(user32, IsWindowVisible)         \
    X(user32, GetWindowThreadProcessId) X(user32, AllowSetForegroundWindow) X(user32, GetActiveWindow)                  \
    X(gdi32, SelectObject)

enum ProcIndex {
#define BOX_INDEX(library, name) k##name,
    BOX_PROCS(BOX_INDEX)
#undef BOX_INDEX
        kProcCount
};

// "name\0name\0..." in the order of ProcIndex.
constexpr char kProcNames[] =
#define BOX_NAME(library, name) #name "\0"
    BOX_PROCS(BOX_NAME)
#undef BOX_NAME
    ;

constinit LazyLibrary gdi32{L"gdi32.dll"};
using lazy::user32;
LazyLibrary* const kProcLibraries[] = {
#define BOX_LIBRARY(library, name) &library,
    BOX_PROCS(BOX_LIBRARY)
#undef BOX_LIBRARY
};

FARPROC procs[kProcCount];

// Binds the whole table; every entry point of the unit calls it first.
[[gnu::always_inline]] inline void bindProcs() {
    if (procs[0]) return;
    const char* name = kProcNames;
    for (int i = 0; i < kProcCount; ++i) {
        procs[i] = ::GetProcAddress(kProcLibraries[i]->module(), name);
        if (!procs[i]) lazyBindingFailed(kProcLibraries[i]->name(), name);
        while (*name) ++name;
        ++name;
    }
}

#define BOX_CALL(name) (reinterpret_cast<decltype(&::name)>(reinterpret_cast<void (*)()>(procs[k##name])))

// Owners of what the unit acquires: the hook, and a window's device context.
struct HookTraits {
    using Handle = HHOOK;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { BOX_CALL(UnhookWindowsHookEx)(h); }
};
struct WindowDC {
    HWND window = nullptr;
    HDC dc = nullptr;
    bool operator==(const WindowDC&) const = default;
};
struct WindowDCTraits {
    using Handle = WindowDC;
    static Handle invalid() { return {}; }
    static void close(Handle h) { BOX_CALL(ReleaseDC)(h.window, h.dc); }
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
    BOX_CALL(GetMonitorInfoW)(BOX_CALL(MonitorFromWindow)(box, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

[[gnu::always_inline]] inline bool within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

[[gnu::always_inline]] inline bool fitsItsMonitor(HWND box) {
    RECT window;
    return BOX_CALL(GetWindowRect)(box, &window) && within(window, workArea(box));
}

// The width, in the text control's own font, of the widest line of the
// box's text: as wide as the control must be to break no line itself.
[[gnu::always_inline]] inline int widestLine(HWND label) {
    const Unique<WindowDCTraits> owned({label, BOX_CALL(GetDC)(label)});
    const HDC dc = owned.get().dc;
    const HGDIOBJ previous =
        BOX_CALL(SelectObject)(dc, reinterpret_cast<HGDIOBJ>(BOX_CALL(SendMessageW)(label, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const wchar_t* line = guard.text;;) {
        const wchar_t* end = line;
        while (*end && *end != L'\n') ++end;
        RECT r{};
        // The flags the static control draws its text with, on one row.
        BOX_CALL(DrawTextW)(dc, line, static_cast<int>(end - line), &r,
                            DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_CALCRECT);
        if (r.right > widest) widest = r.right;
        if (!*end) break;
        line = end + 1;
    }
    BOX_CALL(SelectObject)(dc, previous);  // before the context is released
    return widest;
}

[[gnu::always_inline]] inline int clientWidth(HWND window) {
    RECT client{};
    BOX_CALL(GetClientRect)(window, &client);
    return client.right;
}

// Moves the box so that its Yes does not lie where the previous run's Yes
// was: below it, or else above it, whichever keeps the box within its
// monitor's work area.
[[gnu::always_inline]] inline void keepYesClear(HWND box) {
    RECT yes, window;
    HWND button = BOX_CALL(GetDlgItem)(box, IDYES);
    if (!avoiding || !button || !BOX_CALL(GetWindowRect)(button, &yes) || !BOX_CALL(GetWindowRect)(box, &window)) return;
    if (yes.right <= avoided.left || avoided.right <= yes.left || yes.bottom <= avoided.top || avoided.bottom <= yes.top)
        return;
    const int height = yes.bottom - yes.top;
    const RECT work = workArea(box);
    for (const int dy : {avoided.bottom - yes.top + height, avoided.top - yes.bottom - height}) {
        if (window.top + dy >= work.top && window.bottom + dy <= work.bottom) {
            BOX_CALL(SetWindowPos)(box, nullptr, window.left, window.top + dy, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
    }
}

[[gnu::always_inline]] inline void startPause(HWND box) {
    guard.focusWhenActivated = false;  // the end of this pause decides again
    if (!guard.paused) {
        guard.paused = true;
        BOX_CALL(EnableWindow)(BOX_CALL(GetDlgItem)(box, IDYES), FALSE);
        BOX_CALL(EnableWindow)(BOX_CALL(GetDlgItem)(box, IDNO), FALSE);
    }
    BOX_CALL(SetTimer)(box, kPauseTimer, messagebox::kPauseMilliseconds, nullptr);
}

[[gnu::always_inline]] inline void closeUnanswered(HWND box) {
    guard.didNotFit = true;
    BOX_CALL(EndDialog)(box, IDNO);
}

[[gnu::always_inline]] inline void focusTheDefault(HWND box) {
    guard.focusWhenActivated = false;
    if (guard.focus) BOX_CALL(SendMessageW)(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(guard.focus), TRUE);
}

[[gnu::always_inline]] inline void endPause(HWND box) {
    BOX_CALL(KillTimer)(box, kPauseTimer);
    if (!guard.paused) return;
    // Moved or grown partly off the screen while paused: never answered.
    if (!fitsItsMonitor(box)) return closeUnanswered(box);
    guard.paused = false;
    // No first, with the focus on it, Yes last: by the time anything can
    // answer Yes, a key already goes to the default answer.
    BOX_CALL(EnableWindow)(BOX_CALL(GetDlgItem)(box, IDNO), TRUE);
    // Setting the focus activates the window it lies in. A box that is not
    // its thread's active window (the user went on in another program, which
    // took the activation away) would become the active window behind that
    // program's, and coming to the front later would not activate it again:
    // its caption would stay drawn inactive, and the flash of a call to the
    // front would only draw it active. Such a box takes the focus when it is
    // activated, before any key reaches it.
    if (BOX_CALL(GetActiveWindow)() == box) focusTheDefault(box);
    else guard.focusWhenActivated = true;
    BOX_CALL(EnableWindow)(BOX_CALL(GetDlgItem)(box, IDYES), TRUE);
}

LRESULT CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = guard.original;
    switch (message) {
        case WM_INITDIALOG: {
            // The box lays itself out from its text control's width, breaking
            // the lines that are wider: made as wide as the widest line
            // first, it breaks none, and the box grows and stays centred
            // around it.
            HWND label = BOX_CALL(GetDlgItem)(box, kTextControl);
            const int widest = guard.question && label && guard.text ? widestLine(label) : 0;
            // Two pixels of room, so that no rounding breaks the widest line.
            if (widest > clientWidth(label))
                BOX_CALL(SetWindowPos)(label, nullptr, 0, 0, widest + 2, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            const LRESULT result = BOX_CALL(CallWindowProcW)(original, box, message, wParam, lParam);
            if (guard.holdsTurn) BOX_CALL(SetPropW)(box, kHolderProperty, reinterpret_cast<HANDLE>(1));
            if (guard.question) {
                // Every question's default answer is No.
                guard.focus = BOX_CALL(GetDlgItem)(box, IDNO);
                keepYesClear(box);
                // A box that would still break a line, or that does not lie
                // on its monitor whole, is never answered.
                if (clientWidth(label) < widest || !fitsItsMonitor(box)) closeUnanswered(box);
                else startPause(box);
            }
            return result;
        }
        case WM_COMMAND:
            // Whatever sends it (a button, Enter, Escape, a mnemonic, the
            // close button), no answer is taken during the pause.
            if (guard.paused) return 0;
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && guard.focusWhenActivated) {
                // After the dialog's own handling of the activation, which
                // would otherwise have the last word on the focus.
                const LRESULT result = BOX_CALL(CallWindowProcW)(original, box, message, wParam, lParam);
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
            BOX_CALL(RemovePropW)(box, kHolderProperty);
            guard.box = nullptr;
            break;
        default:
            if (message == callMessage && callMessage) {
                BOX_CALL(SetForegroundWindow)(box);
                FLASHWINFO flash{sizeof flash, box, FLASHW_ALL | FLASHW_TIMERNOFG, 3, 0};
                BOX_CALL(FlashWindowEx)(&flash);
                // In front again, perhaps under the user's typing.
                if (guard.question) startPause(box);
                return 0;
            }
            break;
    }
    return BOX_CALL(CallWindowProcW)(original, box, message, wParam, lParam);
}

// Takes over the box's window procedure as the box is created, before its
// initialisation. The first dialog created while the box is being shown is
// the box; its controls are of other classes.
LRESULT CALLBACK cbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && !guard.box) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // The dialog class, "#32770": its name read as two 64-bit words.
        unsigned long long name[2] = {};
        if (BOX_CALL(GetClassNameW)(window, reinterpret_cast<wchar_t*>(name), 8) == 6 &&
            name[0] == 0x0037'0032'0033'0023ull && name[1] == 0x0030'0037ull) {
            guard.box = window;
            guard.original = reinterpret_cast<WNDPROC>(
                BOX_CALL(SetWindowLongPtrW)(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&boxProc)));
        }
    }
    return BOX_CALL(CallNextHookEx)(nullptr, code, wParam, lParam);
}

int showWide(const wchar_t* text, const wchar_t* title, UINT flags) {
    bindProcs();
    guard = Guard{};
    guard.text = text;
    guard.question = (flags & MB_TYPEMASK) == MB_YESNO;
    guard.holdsTurn = marking;
    if (!callMessage) callMessage = BOX_CALL(RegisterWindowMessageW)(kCallMessage);
    int answer = 0;
    {
        const Unique<HookTraits> cbt(BOX_CALL(SetWindowsHookExW)(WH_CBT, &cbtHook, nullptr, ::GetCurrentThreadId()));
        if (cbt || !guard.question) answer = lazy::MessageBoxW(nullptr, text, title, flags);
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
    bindProcs();
    HWND box = nullptr;
    while ((box = BOX_CALL(FindWindowExW)(nullptr, box, L"#32770", nullptr))) {
        DWORD process = 0;
        BOX_CALL(GetWindowThreadProcessId)(box, &process);
        if (process != ::GetCurrentProcessId() && BOX_CALL(IsWindowVisible)(box) &&
            BOX_CALL(GetPropW)(box, kHolderProperty))
            return box;
    }
    return nullptr;
}

void callToFront(HWND box) {
    DWORD process = 0;
    BOX_CALL(GetWindowThreadProcessId)(box, &process);
    // A run started for a clicked link may take the foreground; it lends
    // that to the box it waits for.
    BOX_CALL(AllowSetForegroundWindow)(process);
    if (!callMessage) callMessage = BOX_CALL(RegisterWindowMessageW)(kCallMessage);
    BOX_CALL(PostMessageW)(box, callMessage, 0, 0);
}

bool yesArea(HWND box, RECT& area) {
    HWND yes = BOX_CALL(GetDlgItem)(box, IDYES);
    return yes && BOX_CALL(GetWindowRect)(yes, &area);
}

}  // namespace messagebox
