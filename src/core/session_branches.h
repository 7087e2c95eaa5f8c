// The Steam session as the launch flow's attachment (SteamBranches in
// launch_flow.h), for every platform's launch services.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "steam_session.h"

struct SessionBranches {
    SteamSession session;

    std::string currentBranch() { return session.CurrentBetaName().first; }
    bool setBranch(std::string_view name) { return session.SetActiveBeta(name); }
    std::vector<std::string> branchNames() {
        std::vector<std::string> names;
        for (BetaBranchInfo& branch : session.ListBetas().branches) names.push_back(std::move(branch.Name));
        return names;
    }
};

// Opens the session for `appID` as that attachment.
inline Result<SessionBranches> openSessionBranches(std::string_view appID) {
    auto opened = OpenSteamSession(appID);
    if (!opened) return std::unexpected(opened.error());
    return SessionBranches{std::move(*opened)};
}
