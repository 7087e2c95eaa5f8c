// The Windows path rules the installation relies on, lexical only (the file
// system is not consulted), so they build and are tested natively.
#pragma once

#include <string>
#include <string_view>

// Lexical cleaning by the Windows path rules: '/' becomes '\', repeated
// separators collapse, "." elements are dropped, ".." removes the element
// before it (never climbing above the root), and a drive ("C:") or share
// ("\\host\share") prefix is kept.
std::string cleanWindowsPath(std::string_view path);

// Absolute: a drive letter with its root ("C:\x", "C:/x") or a share
// ("\\host\share"). "C:rel" and "C:" are relative to that drive's current
// folder, "\rooted" to the current drive.
bool isAbsoluteWindowsPath(std::string_view path);

// The longest full path of a program that the shell starts for a link, in
// UTF-16 units: MAX_PATH (260) less the 12 that Windows keeps for an 8.3
// name, as it does for a folder. Measured under wine 8: a registered
// program path of 248 characters starts from a click, one of 249 does not
// ("There is no Windows program configured to open this type of file."),
// although copying the program there and registering it both succeed.
inline constexpr std::size_t kMaxProgramPathLength = 248;

// Why the shell would not start `path` for a link, as the end of a sentence
// about the path ("is 261 characters long, ..."); empty when it would.
std::string programPathProblem(std::string_view path);

// True when the folder's last name ends in a blank or a dot (a separator
// after it aside; a "." or ".." element is no name): Windows does not keep them at the end of a folder's name, so a
// folder named so is never the one that is created or found.
bool endsInBlankOrDot(std::string_view folder);
