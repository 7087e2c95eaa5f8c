// What the launch flow does for one accepted link, decided in one place:
// whether Steam is asked, the question asked (or none), the branch set (or
// none), whether Steam is given time to settle after the switch, and the
// link that launches the game. launch_flow carries a plan out over a
// platform's services; the link page shows the same plan; the link table
// checks it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "uri.h"

// The link as the launch flow takes it: parsed and validated by
// ParseBranchletURI, then refused (argumentsRefusal) when its arguments
// take more lines than a question shows. Nothing here touches Steam.
Result<LaunchRequest> acceptLink(std::string_view link);

// Whether the launch flow attaches to the Steam client for the request:
// only for a link that names a branch, whose current branch it must read.
bool needsSteam(const LaunchRequest& request);

struct LaunchPlan {
    std::string question;     // empty: nothing is asked
    std::string launchLink;   // steam://run/...
};

// A plan made from the branch an attached client reported: only such a
// plan carries a branch to set, and the launch flow makes one only with
// that attachment in hand, through which the branch is set.
struct SteamPlan : LaunchPlan {
    std::string branchToSet;  // empty: the branch is left as it is
    bool settle = false;      // wait before launching, after a switch
};

// A request that needs no Steam: a question only when there are
// arguments.
LaunchPlan planLaunch(const LaunchRequest& request);

// A request with a branch, `current` being the branch the client reports:
//   The game already on it: a question only when there are arguments;
//   nothing is set.
//   The game elsewhere: a question; the branch, normalised, is set and the
//   launch waits for Steam to settle.
SteamPlan planLaunch(const LaunchRequest& request, std::string_view current);

// How long Steam is given after a branch switch before the launch link.
inline constexpr unsigned kSettleMilliseconds = 1200;

// The error when Steam refuses to switch to `target`, naming the unlocked
// branches the client listed (empty names left out, each shown by the
// display rule, one longer than a line by its start and end). At most
// kRejectionNamesLimit lines of names, so that the box fits a small screen
// (a 1024x600 one is checked under Xvfb): when there are more, the last
// line counts the rest and says where Steam lists them all.
inline constexpr std::size_t kRejectionNamesLimit = 16;
std::string rejectionMessage(std::string_view appID, std::string_view target, std::span<const std::string> names);
