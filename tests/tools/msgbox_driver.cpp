// Answers one of the program's message boxes: waits, bounded, for a
// "#32770" window titled "Branchlet", prints its text, buttons and icon,
// whether it and its buttons lie within its monitor's work area ("whole:"),
// and presses the named button.
//   msgbox_driver [--timeout MS] [--title TEXT] [--click yes|no|ok|none]
//                 [--move off|stay] [--wait input|none]
// --move off moves the box half past the right edge of its monitor's work
// area as soon as it is found; --wait input waits until a question takes
// input (its pause over) before printing. A click always waits for that.
// Exit status: 0 when a box was found, 2 when none appeared in time.
#include <windows.h>

#include <string>

#include "support_windows.h"

using namespace testing_support;

int wmain(int argc, wchar_t** argv) {
    int timeout = 20000;
    std::wstring title = L"Branchlet", click = L"none", move = L"stay", wait = L"none";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring flag = argv[i];
        if (flag == L"--timeout") timeout = std::stoi(argv[i + 1]);
        else if (flag == L"--title") title = argv[i + 1];
        else if (flag == L"--click") click = argv[i + 1];
        else if (flag == L"--move") move = argv[i + 1];
        else if (flag == L"--wait") wait = argv[i + 1];
    }
    auto box = waitForBox(std::chrono::milliseconds(timeout), title);
    if (!box) {
        printOut("no box\n");
        return 2;
    }
    if (move == L"off") {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(box->window, MONITOR_DEFAULTTONEAREST), &monitor);
        RECT r;
        ::GetWindowRect(box->window, &r);
        ::SetWindowPos(box->window, nullptr, monitor.rcWork.right - (r.right - r.left) / 2, r.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (wait == L"input") waitForInput(box->window, std::chrono::milliseconds(timeout));
    std::string buttons;
    for (auto [has, name] : {std::pair{box->yes, "yes"}, {box->no, "no"}, {box->ok, "ok"}})
        if (has) buttons += buttons.empty() ? name : std::string(",") + name;
    const bool enabled = !box->yes || ::IsWindowEnabled(::GetDlgItem(box->window, IDYES));
    // Whole: the box and each of its buttons within its monitor's work area.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(box->window, MONITOR_DEFAULTTONEAREST), &monitor);
    auto within = [&](HWND window) {
        RECT r, both;
        return window && ::GetWindowRect(window, &r) && ::IntersectRect(&both, &r, &monitor.rcWork) &&
               ::EqualRect(&both, &r);
    };
    bool whole = within(box->window);
    for (const int id : {IDYES, IDNO, IDOK})
        if (HWND button = ::GetDlgItem(box->window, id)) whole = whole && within(button);
    printOut("text: " + box->text + "\nbuttons: " + buttons + (enabled ? "" : " (disabled)") + "\nicon: " + box->icon +
          "\nrows: " + std::to_string(box->rows) + " of " + std::to_string(box->lines()) +
          "\nwhole: " + (whole ? "yes" : "no") + "\n");
    if (click == L"yes") clickBox(*box, IDYES);
    else if (click == L"no") clickBox(*box, IDNO);
    else if (click == L"ok") clickBox(*box, IDOK);
    return 0;
}
