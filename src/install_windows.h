// The per-user installation of the branchlet:// handler: the copy under
// %LOCALAPPDATA%, the scheme's keys under the user's classes, and telling
// whether the running copy is the installed one.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

// The running executable's full path (GetModuleFileNameW).
[[nodiscard]] Result<std::string> executablePath();

// %LOCALAPPDATA%\Branchlet\Branchlet.exe, cleaned by the Windows path rules.
// Fails when LOCALAPPDATA is unset or empty.
[[nodiscard]] Result<std::string> installTargetPath();

// Copies through "<destination>.tmp" and a rename that replaces the
// destination, so the destination is only ever replaced whole. Errors read
// "op path: message" (op: mkdir, open, read, write, close, rename). A
// failure before the rename removes the temporary file; a failed rename
// leaves it.
[[nodiscard]] Status copyFile(std::string_view source, std::string_view destination);

// Copies the running executable to the install target unless it is the
// installed copy, then writes the scheme's four REG_SZ values. Returns the
// install target. Completed steps stay when a later one fails.
[[nodiscard]] Result<std::string> installProtocol();

// Deletes HKCU\Software\Classes\branchlet with all it holds; an absent key
// is success. The installed executable stays on disk.
[[nodiscard]] Status uninstallProtocol();

// True when the registered open command, lower-cased, mentions
// "branchlet.exe". Every read failure counts as not installed.
bool isProtocolInstalled();

inline constexpr std::string_view kSchemeKey = "Software\\Classes\\branchlet";
inline constexpr std::string_view kCommandKey = "Software\\Classes\\branchlet\\shell\\open\\command";
inline constexpr std::string_view kIconKey = "Software\\Classes\\branchlet\\DefaultIcon";
