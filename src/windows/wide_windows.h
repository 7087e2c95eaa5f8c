// UTF-16 strings as the Windows API wants them. On Windows wchar_t and
// char16_t are both 16-bit code units, so the views are reinterpretations.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

inline const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline std::string narrow(const wchar_t* s, std::size_t length) {
    return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s), length));
}
inline std::string narrow(std::wstring_view s) { return narrow(s.data(), s.size()); }
