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
