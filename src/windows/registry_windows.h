// The current user's registry: read and write a text or a DWORD. Every
// text is UTF-8; the conversion to UTF-16 happens at each Windows call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "handle_windows.h"
#include "lazy_windows.h"

// An open registry key, closed with RegCloseKey (whose result is ignored).
struct KeyTraits {
    using Handle = HKEY;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { lazy::RegCloseKey(h); }
};
using UniqueKey = Unique<KeyTraits>;

// Each call opens its key under HKEY_CURRENT_USER, does one value operation
// and closes the key on every way out. Messages name the failed function,
// the key or value and the Windows code; a text holding a NUL character
// fails with "invalid argument".
//
// Every read of the program (the launch, the install, --check) follows one
// rule of types and sizes:
//   - a text is a value of a string type (REG_SZ; REG_EXPAND_SZ, its
//     references unexpanded; REG_MULTI_SZ) read up to its first NUL, and
//     judged by that text; zero-length data fails with the code 0;
//   - a number is a REG_DWORD; another type fails with the code 0 (data of
//     up to 4 bytes) or 234 (longer data);
//   - data longer than 64 KiB, more than any path or command holds (a
//     command line holds at most 32,767 characters), is not read.

// Which part of the rule a failed read broke, for a caller that answers in
// its own words (--check) and passes `fault`; the message says it for every
// other caller.
enum class RegFault { missing, unreadable, empty, wrongType, tooLarge };

[[nodiscard]] Result<std::string> readRegString(std::string_view subkey, std::string_view valueName);
[[nodiscard]] Result<std::uint32_t> readRegDWORD(std::string_view subkey, std::string_view valueName);
[[nodiscard]] Result<std::string> readRegString(std::string_view subkey, std::string_view valueName, RegFault& fault);
// Creates missing keys and stores a NUL-terminated REG_SZ; the empty value
// name is the key's default value.
[[nodiscard]] Status writeRegString(std::string_view subkey, std::string_view valueName, std::string_view value);
// The same for a REG_DWORD of 4 bytes; a value of another type under that
// name is replaced.
[[nodiscard]] Status writeRegDWORD(std::string_view subkey, std::string_view valueName, std::uint32_t value);
