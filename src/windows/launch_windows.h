// The launch flow of one link on Windows: the core's flow over the Steam
// session, the question box, the foreground hand-over and the shell.
#pragma once

#include <string_view>

#include "error.h"

// runLaunchFlow (launch_flow.h) over the Windows services. No error when
// launched or declined; an error's message is for the error box.
[[nodiscard]] Status handleLaunchURI(std::string_view link);
