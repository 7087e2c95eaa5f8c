// The self-check of "--check", for a command prompt and for the help that
// the link page gives when a click does nothing: is the branchlet:// scheme
// registered for this user, to a program that is there and is Branchlet,
// are the browser's name and the Settings entry present, and does the
// Steam client run, load and answer.
#pragma once

// Writes one line per check to standard output: "OK    " and what was
// found, "FAIL  " with the reason and what to do, or "SKIP  " for a check
// that needs one that failed. Returns the exit status: 0 when every check
// passed, 1 otherwise. Shows no box, writes no registry value and no file.
// Registry values are read as Branchlet writes them (REG_SZ, the pid a
// REG_DWORD); any other type, an oversized or empty value, a command
// without its quoted program and "%1", a path to a folder: each is a
// failed check with its reason.
//
// Steam's interfaces are asked as AppID 7, the Steam client's own
// application: attaching as it names no game (none is started, none shows
// as being played, no game's settings are touched), and every account has
// it. The check only reads (ISteamApps slot 0); it never switches a branch.
int runSelfCheck();
