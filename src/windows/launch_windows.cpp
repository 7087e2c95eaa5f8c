/*
 * Handles one link by passing runLaunchFlow a services object whose members forward to the Steam
 * session, the question box, a timed wait and the shell.
 */
#include "launch_windows.h"

#include <windows.h>

#include "foreground_windows.h"
#include "launch_flow.h"
#include "message_box.h"
#include "shell_windows.h"
#include "session_branches.h"

namespace {

// Blocks for at least `milliseconds`: Sleep may wake a timer tick early.
void waitAtLeast(DWORD milliseconds) {
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    // Multiplied before dividing to keep precision: at 10,000,000 ticks a second, 1500 ms gives
    // 15,000,000 ticks.
    const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
    // Each round sleeps for what is left, rounded down plus 1 ms, so a remainder under a
    // millisecond does not spin on Sleep(0).
    for (;;) {
        ::QueryPerformanceCounter(&now);
        const LONGLONG left = ticks - (now.QuadPart - start.QuadPart);
        if (left <= 0) return;
        ::Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart) + 1);
    }
}

struct WindowsLaunchServices {
    using Steam = SessionBranches;

    Result<Steam> openSteam(std::string_view appID) { return openSessionBranches(appID); }
    // Without the ::, this and allowSteamForeground would find the members themselves and recurse.
    Answer ask(std::string_view question) { return ::ask(question); }
    void wait(unsigned milliseconds) { waitAtLeast(milliseconds); }
    void allowSteamForeground() { ::allowSteamForeground(); }
    Status openLink(std::string_view link) { return openShellURI(link); }
};

}  // namespace

Status handleLaunchURI(std::string_view link) {
    WindowsLaunchServices services;
    return runLaunchFlow(link, services);
}
