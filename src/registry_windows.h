// The Windows services: the message box, opening a link through the shell,
// the current user's registry, and the per-user installation of the
// branchlet:// handler. Every text is UTF-8; the conversion to UTF-16
// happens at each Windows call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

// Flags and results of MessageBoxW used by the program.
inline constexpr std::uint32_t kBoxError = 0x10;        // MB_ICONERROR
inline constexpr std::uint32_t kBoxInformation = 0x40;  // MB_ICONINFORMATION
inline constexpr std::uint32_t kBoxQuestion = 0x24;     // MB_YESNO | MB_ICONQUESTION
inline constexpr int kAnswerYes = 6;                    // IDYES

// Shows one modal box without owner, MB_SETFOREGROUND added to `flags`,
// and returns MessageBoxW's result (0 when it fails). A title or text that
// holds a NUL character is passed as a null pointer.
int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags);

// Asks the shell to open `link` ("open", SW_SHOWNORMAL). A result above 32
// is success; otherwise "ShellExecuteW failed with code %d".
[[nodiscard]] Status openShellURI(std::string_view link);

// Registry access under HKEY_CURRENT_USER. Each call opens its key, does one
// value operation and closes the key on every way out. Messages name the
// failed function, the key or value and the Windows code; a text holding a
// NUL character fails with "invalid argument".
//
// Any value type is decoded as UTF-16 text; zero-length data fails with the
// code 0.
[[nodiscard]] Result<std::string> readRegString(std::string_view subkey, std::string_view valueName);
// Only REG_DWORD is accepted; another type fails with the code 0 (data of
// up to 4 bytes) or 234 (longer data).
[[nodiscard]] Result<std::uint32_t> readRegDWORD(std::string_view subkey, std::string_view valueName);
// Creates missing keys and stores a NUL-terminated REG_SZ; the empty value
// name is the key's default value.
[[nodiscard]] Status writeRegString(std::string_view subkey, std::string_view valueName, std::string_view value);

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

// The system's message for a Windows error code, without its line break.
std::string systemMessage(unsigned long code);
