// What the launch flow does for one accepted link, decided in one place:
// the question asked (or none), the branch set (or none), whether Steam is
// given time to settle after the switch, and the link that launches the
// game. The exe carries a plan out against Steam and the shell; the link
// page shows the same plan; the link table checks it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uri.h"

// The link as the launch flow takes it: parsed and validated by
// ParseBranchletURI, then refused (argumentsRefusal) when its arguments
// take more lines than a question shows. Nothing here touches Steam.
Result<LaunchRequest> acceptLink(std::string_view link);

struct LaunchPlan {
    std::string question;     // empty: nothing is asked
    std::string branchToSet;  // empty: the branch is left as it is
    bool settle = false;      // wait before launching, after a switch
    std::string launchLink;   // steam://run/...
};

// `current` is the branch the Steam client reports for the game: it is
// read only for a request that names a branch, nullopt otherwise.
//   No branch: a question only when there are arguments; nothing is set.
//   A branch, the game already on it: a question only when there are
//   arguments; nothing is set.
//   A branch, the game elsewhere: a question; the branch, normalised, is
//   set and the launch waits for Steam to settle.
LaunchPlan planLaunch(const LaunchRequest& request, std::optional<std::string_view> current);

// How long Steam is given after a branch switch before the launch link.
inline constexpr unsigned kSettleMilliseconds = 1200;

// The error when Steam refuses to switch to `target`, naming the unlocked
// branches the client listed (empty names left out, each shown by the
// display rule).
std::string rejectionMessage(std::string_view appID, std::string_view target, std::span<const std::string> names);
