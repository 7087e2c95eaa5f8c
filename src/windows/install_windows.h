// The per-user installation of the branchlet:// handler: the copy under
// %LOCALAPPDATA%, the scheme's keys under the user's classes, the name that
// browsers show for the handler, the entry in Settings > Apps, and telling
// whether the running copy is the installed one.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

// The running executable's full path (GetModuleFileNameW).
[[nodiscard]] Result<std::string> executablePath();

// %LOCALAPPDATA%\Branchlet\Branchlet.exe, cleaned by the Windows path rules.
// Fails when LOCALAPPDATA is unset or empty, not an absolute path (a drive
// with its root, or a share), or ends in a blank or a dot.
[[nodiscard]] Result<std::string> installTargetPath();

// Copies through "<destination>.tmp" and a rename that replaces the
// destination, so the destination is only ever replaced whole. Errors read
// "op path: message" (op: mkdir, open, read, write, close, rename). A
// failure before the rename removes the temporary file; a failed rename
// leaves it.
[[nodiscard]] Status copyFile(std::string_view source, std::string_view destination);

// True when both paths lead to one existing file (same volume and file
// index), however each is spelled; false when either cannot be opened.
bool sameFile(std::string_view a, std::string_view b);

// Refuses an install target whose path holds '%', or that is longer than
// the shell starts for a link (programPathProblem). Copies the running
// executable to the install target unless it is that very file, writes the
// scheme's four REG_SZ values, then the friendly name and the uninstall
// entry, all three keys afresh (whatever they held before is removed). Returns the install target. Completed steps stay when a later
// one fails.
[[nodiscard]] Result<std::string> installProtocol();

// Deletes the scheme's key, the friendly-name key and the uninstall entry,
// each with all it holds, in that order; absent keys are success, and the
// first failure stops. The installed executable stays on disk.
[[nodiscard]] Status uninstallProtocol();

// True when the registered open command, lower-cased, mentions
// "branchlet.exe". Every read failure counts as not installed.
bool isProtocolInstalled();

inline constexpr std::string_view kSchemeKey = "Software\\Classes\\branchlet";
inline constexpr std::string_view kCommandKey = "Software\\Classes\\branchlet\\shell\\open\\command";
inline constexpr std::string_view kIconKey = "Software\\Classes\\branchlet\\DefaultIcon";
// Where the shell's association query finds the FriendlyAppName of an exe.
inline constexpr std::string_view kFriendlyNameKey = "Software\\Classes\\Applications\\Branchlet.exe";
// The per-user entry that Settings > Apps (and winget) list.
inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Branchlet";
