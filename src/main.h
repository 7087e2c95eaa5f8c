// The entry: dispatch on the first argument, the interactive setup, the
// launch flow of one link and the inspect report. Only this unit shows or
// prints errors and decides the exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text.h"

// Runs one command line and returns the exit status: 0 for every normal
// end, 1 for a failure. `args` are the arguments after the program's own
// path, each exactly as the command line holds it, and decide what runs; a
// link is handled as `link`, the first of them.
int runBranchlet(const std::vector<std::string>& args, std::string_view link);

// No argument: install, or offer to uninstall when this is the installed
// copy and the scheme is registered to it. Returns the exit status.
int handleInteractiveSetup();

// Parses the link, confirms with the user, switches the branch when one is
// named, and hands the game to Steam. No error when launched or declined.
[[nodiscard]] Status handleLaunchURI(std::string_view link);

// Writes the report on one game to standard output; on error nothing has
// been written.
[[nodiscard]] Status inspectApp(std::string_view appID);
