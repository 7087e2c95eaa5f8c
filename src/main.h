// The entry: dispatch on the first argument and the interactive setup, the
// same on every platform (platform.h; the help text is help_text.h's). The
// launch flow (launch_flow) and the --inspect report (app_report) return
// their errors here: only this unit shows or prints errors and decides the
// exit status.
#pragma once

#include <string>
#include <vector>

// Runs one command line and returns the exit status: 0 for every normal
// end, 1 for a failure. `args` are the arguments after the program's own
// path, each exactly as the command line holds it, and decide what runs;
// a first argument that is no option is handled as the link.
int runBranchlet(const std::vector<std::string>& args);

// No argument: install, or offer to uninstall when this is the installed
// copy and the scheme is registered to it. Returns the exit status.
int handleInteractiveSetup();
