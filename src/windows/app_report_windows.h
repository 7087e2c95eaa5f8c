// The --inspect report: what the Steam client says about one game.
#pragma once

#include <string_view>

#include "error.h"

// Writes the report on the game to standard output: subscription, install
// state, current branch and the beta branches. Fails, with nothing
// written, for an AppID outside the AppID rule or when no Steam session
// can be opened.
[[nodiscard]] Status inspectApp(std::string_view appID);
