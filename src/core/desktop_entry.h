// The desktop entry that registers Branchlet as the handler of branchlet://
// links on a freedesktop.org desktop, in the desktop entry format.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

inline constexpr std::string_view kDesktopEntryName = "branchlet.desktop";
inline constexpr std::string_view kSchemeType = "x-scheme-handler/branchlet";

// The Exec value that starts `program` with the link: the path quoted as
// an argument ("...", with '"', '`', '$' and '\' escaped by a backslash),
// '%' doubled, then the string escape of the file (each '\' doubled), and
// " %u". Refused: a path that is not absolute, not UTF-8, or holds a
// control character (a line break would end the value; the quoting carries
// no others).
[[nodiscard]] Result<std::string> execValue(std::string_view program);

// The whole entry for `program`, its lines ending in a line feed.
[[nodiscard]] Result<std::string> desktopEntry(std::string_view program);
