#include "launch_windows.h"

#include <windows.h>

#include <vector>

#include "foreground_windows.h"
#include "launch_flow.h"
#include "message_box.h"
#include "shell_windows.h"
#include "steam_session.h"

namespace {

// Blocks for at least `milliseconds`: Sleep may wake a timer tick early.
void waitAtLeast(DWORD milliseconds) {
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
    for (;;) {
        ::QueryPerformanceCounter(&now);
        const LONGLONG left = ticks - (now.QuadPart - start.QuadPart);
        if (left <= 0) return;
        ::Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart) + 1);
    }
}

struct WindowsSteam {
    SteamSession session;

    std::string currentBranch() { return session.CurrentBetaName().first; }
    bool setBranch(std::string_view name) { return session.SetActiveBeta(name); }
    std::vector<std::string> branchNames() {
        std::vector<std::string> names;
        for (BetaBranchInfo& branch : session.ListBetas().branches) names.push_back(std::move(branch.Name));
        return names;
    }
};

struct WindowsLaunchServices {
    using Steam = WindowsSteam;

    Result<Steam> openSteam(std::string_view appID) {
        auto opened = OpenSteamSession(appID);
        if (!opened) return std::unexpected(opened.error());
        return Steam{std::move(*opened)};
    }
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
