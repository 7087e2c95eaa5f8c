// The questions the launch flow asks before anything is switched or
// launched. Everything that a link or the Steam client chose is shown
// through displayText, so the box shows exactly what Steam will get.
#pragma once

#include <string>
#include <string_view>

#include "uri.h"

// True when the game, on `current` as the client names it, is already on
// the branch the request names: both normalised, compared by case folding.
bool isOnBranch(std::string_view current, std::string_view requestedBranch);

// A request without branch, with arguments:
//   "Launch Steam App %s with arguments?\n\nArgs: %s"
std::string argumentsQuestion(const LaunchRequest& request);

// A request with a branch, on `current` as the client named it:
//   "Launch App %s (already on '%s')?" or
//   "Switch App %s from '%s' to branch '%s' and launch?",
// then "\n\nLaunch arguments:\n%s" when there are arguments. The target is
// the requested branch normalised.
std::string branchQuestion(const LaunchRequest& request, std::string_view current);
