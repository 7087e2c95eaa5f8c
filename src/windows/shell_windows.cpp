/*
 * Passes a UTF-8 link to the shell as UTF-16 and turns the returned number into a Status.
 */
#include "shell_windows.h"

#include <windows.h>

#include <cstdint>

#include "lazy_windows.h"
#include "text.h"
#include "wide_windows.h"

Status openShellURI(std::string_view link) {
    // A link that fails conversion is still passed on, as a null pointer; only the shell's result
    // decides.
    const auto wlink = toUtf16(link);
    HINSTANCE result =
        lazy::ShellExecuteW(nullptr, L"open", wlink ? wide(*wlink) : nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a pseudo-instance: any value above 32 means success.
    const auto value = reinterpret_cast<std::uintptr_t>(result);
    if (value > 32) return {};
    return fail("ShellExecuteW failed with code " + std::to_string(value));
}
