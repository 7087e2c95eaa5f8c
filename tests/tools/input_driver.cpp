// Types at or clicks on one of the program's questions as a user does: real
// input through SendInput, which wine's X11 driver delivers as it delivers
// the keyboard's and the mouse's, to the window in the foreground.
//   input_driver <input> [--timeout MS]
// <input>, each sent once the question takes input (its pause over) unless
// said otherwise:
//   y, alt-y     the letter, alone or with Alt, then Escape (which answers
//                No: had the letter answered, Escape would find no box)
//   held-y       Y pressed while the question pauses and held, repeating as
//                a keyboard repeats a held key, until well after the pause,
//                then released, then Escape
//   tab-enter    Tab (the focus goes from No to Yes), then Enter
//   click        a click at the middle of Yes
// Prints "sent" once the input has gone out. Exit status: 0, or 2 when no
// box appeared in time.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "support_windows.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

void key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof in);
}

void press(std::initializer_list<WORD> keys) {
    for (WORD vk : keys) key(vk, false);
    for (auto vk = std::rbegin(keys); vk != std::rend(keys); ++vk) key(*vk, true);
}

void clickAt(HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof in[0]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring input = argv[1];
    const auto timeout = std::chrono::milliseconds(argc > 3 ? std::stoi(argv[3]) : 60000);
    const auto box = waitForBox(timeout);
    if (!box) {
        printOut("no box\n");
        return 2;
    }
    ::SetForegroundWindow(box->window);
    if (input == L"held-y") {
        // Down while the question pauses; a keyboard repeats a held key
        // about 30 times a second.
        key('Y', false);
        HWND yes = ::GetDlgItem(box->window, IDYES);
        while (::IsWindow(box->window) && !::IsWindowEnabled(yes)) {
            std::this_thread::sleep_for(30ms);
            key('Y', false);
        }
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(30ms);
            key('Y', false);
        }
        key('Y', true);
        press({VK_ESCAPE});
    } else {
        waitForInput(box->window, timeout);
        if (input == L"y") press({'Y'}), press({VK_ESCAPE});
        else if (input == L"alt-y") press({VK_MENU, 'Y'}), press({VK_ESCAPE});
        else if (input == L"tab-enter") press({VK_TAB}), press({VK_RETURN});
        else if (input == L"click") clickAt(::GetDlgItem(box->window, IDYES));
        else return 2;
    }
    printOut("sent\n");
    return 0;
}
