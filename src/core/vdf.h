// A strict reader of Valve's text key-value files (the Steam client's
// registry.vdf on Linux): quoted keys, each followed by a quoted value or a
// block in braces, blanks and line breaks between them. The file is outside
// input, so the reader is bounded and refuses what it does not read
// exactly, each time with a clear reason.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "error.h"

namespace vdf {

// Larger files are refused unread: the client's registry is a few
// kilobytes.
inline constexpr std::size_t kMaxBytes = 1 << 20;
// Blocks nested deeper are refused (the client's registry nests 8 deep).
inline constexpr std::size_t kMaxDepth = 32;

// Every value of `text`, by its path of keys joined with '/', each key
// lower-cased in ASCII (Valve's keys are matched in any letter case):
// "registry/hkcu/software/valve/steam/activeprocess/pid". Refused, with the
// line and the reason ("line 3: a quoted text is not closed"): more than
// kMaxBytes; a NUL or another control character but tab, CR and LF; a
// backslash or a line break inside a quoted text (escapes are not read, so
// a value is never taken other than it is written); an unquoted token;
// a key holding '/'; a key without its value; a brace not closed or
// closed twice; nesting deeper than kMaxDepth; one path given twice.
[[nodiscard]] Result<std::map<std::string, std::string>> parse(std::string_view text);

}  // namespace vdf
