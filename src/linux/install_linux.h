// The per-user installation on a freedesktop.org desktop: the copy under
// $XDG_DATA_HOME/branchlet, the desktop entry in
// $XDG_DATA_HOME/applications, and the default handler of
// x-scheme-handler/branchlet in $XDG_CONFIG_HOME/mimeapps.list, written
// through GIO, which keeps every other entry and group of that file.
//
// The operations of platform.h, on Linux:
//   executablePath      /proc/self/exe
//   installTargetPath   $XDG_DATA_HOME/branchlet/branchlet (default
//                       ~/.local/share); fails without an absolute home
//   sameFile            same device and inode
//   installProtocol     copies (unless running from the target), writes
//                       the entry, makes it the default, refreshes the
//                       desktop database where update-desktop-database is
//                       installed; every file written whole (write, rename)
//   uninstallProtocol   takes branchlet.desktop out of mimeapps.list,
//                       removes the entry, refreshes the database, and
//                       removes the copy and its folder once empty
//   isProtocolInstalled GIO's default for the scheme is branchlet.desktop
#pragma once

#include <string>

// $XDG_DATA_HOME/applications/branchlet.desktop.
[[nodiscard]] std::string desktopEntryPath();
