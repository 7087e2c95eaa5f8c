// What the link page and the link table show of one link, by the exe's own
// rules: what the exe makes of the link before Steam is asked, and the plan
// for each branch the Steam client may report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "launch_plan.h"

// Where the exe names the branch Steam reports, the preview names this: a
// real name is at most [A-Za-z0-9._-], so it is never mistaken for one.
inline constexpr std::string_view kCurrentBranchPlaceholder = "<current branch>";

struct LinkPreview {
    std::string appID;
    std::string branch;      // as the link requested it; empty: none
    std::string branchTold;  // as Steam will be told it; empty without a branch
    std::string args;        // as kept after the cut
    bool argsCut = false;    // the link's arguments were longer, and cut
    // The game on another branch (named kCurrentBranchPlaceholder); for a
    // link without a branch, the only plan, which sets nothing.
    SteamPlan elsewhere;
    // The game already on the requested branch; none without a branch.
    std::optional<SteamPlan> alreadyOn;
    // Each text as the boxes show it (displayText).
    std::string appIDShown, branchShown, branchToldShown, argsShown;
};

// The link accepted as the exe accepts it (acceptLink) and previewed, or
// the message of the error box that refuses it.
Result<LinkPreview> previewLink(std::string_view link);
