// The launch flow of one link: parse it, plan what to do, and carry the
// plan out against the Steam client and the shell.
#pragma once

#include <string_view>

#include "error.h"

// Parses the link, asks the plan's question, switches the branch when the
// plan says so, waits for Steam to settle after a switch, and opens the
// launch link. No error when launched or declined; an error's message is
// for the error box.
[[nodiscard]] Status handleLaunchURI(std::string_view link);
