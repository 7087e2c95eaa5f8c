#include "launch_windows.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "foreground_windows.h"
#include "launch_plan.h"
#include "message_box.h"
#include "question.h"
#include "shell_windows.h"
#include "steam_session.h"
#include "uri.h"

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

}  // namespace

Status handleLaunchURI(std::string_view link) {
    // Every argument must be shown in full before anything is touched.
    auto accepted = acceptLink(link);
    if (!accepted) return std::unexpected(accepted.error());
    const LaunchRequest& request = *accepted;

    // Steam's library is touched only for a link that names a branch.
    std::optional<SteamSession> session;
    std::optional<std::string> current;
    if (!request.Branch.empty()) {
        auto opened = OpenSteamSession(request.AppID);
        if (!opened) return std::unexpected(opened.error());
        session.emplace(std::move(*opened));
        current = session->CurrentBetaName().first;
    }
    const LaunchPlan plan = planLaunch(request, current);

    if (!plan.question.empty()) {
        const Answer answer = ask(plan.question);
        if (answer == Answer::didNotFit) return fail(std::string(kQuestionDidNotFit));
        if (answer != Answer::yes) return {};  // the session closes as it goes
    }
    if (!plan.branchToSet.empty() && !session->SetActiveBeta(plan.branchToSet)) {
        std::vector<std::string> names;
        for (BetaBranchInfo& branch : session->ListBetas().branches) names.push_back(std::move(branch.Name));
        return fail(rejectionMessage(request.AppID, plan.branchToSet, names));
    }
    session.reset();  // closed before the wait and the launch
    if (plan.settle) waitAtLeast(kSettleMilliseconds);
    // Steam may show its own confirmation of the arguments: the foreground
    // that this run holds after the user's answer passes on to it.
    allowSteamForeground();
    return openShellURI(plan.launchLink);
}
