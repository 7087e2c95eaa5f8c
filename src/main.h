// The entry: dispatch on the first argument, the help text and the
// interactive setup. The launch flow (launch_windows) and the --inspect
// report (app_report_windows) return their errors here: only this unit shows
// or prints errors and decides the exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Runs one command line and returns the exit status: 0 for every normal
// end, 1 for a failure. `args` are the arguments after the program's own
// path, each exactly as the command line holds it, and decide what runs;
// a first argument that is no option is handled as the link.
int runBranchlet(const std::vector<std::string>& args);

// No argument: install, or offer to uninstall when this is the installed
// copy and the scheme is registered to it. Returns the exit status.
int handleInteractiveSetup();

// What --help prints: the README's command table for a command prompt;
// lines stay within the 80 columns of a default console. The tests compare
// the exe's output with it.
inline constexpr std::string_view kHelpText =
    "Branchlet opens branchlet:// links: it switches a Steam game to a beta branch\n"
    "and launches it, after asking you.\n"
    "\n"
    "  Branchlet.exe                    install, or offer to uninstall when run\n"
    "                                   from the installed copy\n"
    "  Branchlet.exe --install          install for this user; prints the path\n"
    "  Branchlet.exe --uninstall        remove the branchlet:// registration\n"
    "  Branchlet.exe --inspect <appid>  print the game's subscription, install\n"
    "                                   state, branch and beta branches\n"
    "  Branchlet.exe --check            check the install and Steam, one line each\n"
    "  Branchlet.exe <link>             handle one branchlet:// link\n"
    "  Branchlet.exe --help, -h, /?     print this text\n"
    "  Branchlet.exe --version          print the version\n"
    "\n"
    "Links, each with the optional query keys branch and args:\n"
    "  branchlet://run/<appid>[/<branch>][?branch=<name>][&args=<arguments>]\n"
    "  branchlet://<appid>[/<branch>][?branch=<name>][&args=<arguments>]\n"
    "\n"
    "Options are matched in any letter case. Exit status: 0, or 1 after a failure.\n";

