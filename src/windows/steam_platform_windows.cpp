#include "steam_platform.h"

#include <windows.h>

#include "lazy_windows.h"
#include "registry_windows.h"
#include "system_message_windows.h"
#include "text.h"
#include "wide_windows.h"

namespace steam_platform {

namespace {

// Where the running client publishes itself for the current user.
constexpr std::string_view kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";

}  // namespace

const std::string_view kLibraryName = "steamclient64.dll";
const std::string_view kLibraryNotFound =
    "Could not locate Steam's steamclient64.dll from the registry. Make sure 64-bit Steam is running.";

std::expected<std::uint32_t, std::string> steamProcessId() {
    auto pid = readRegDWORD(kActiveProcessKey, "pid");
    if (!pid) return std::unexpected("is missing or not a REG_DWORD");
    return *pid;
}

Status supportedClient() { return {}; }

std::optional<std::string> publishedLibraryPath() {
    auto path = readRegString(kActiveProcessKey, "SteamClientDll64");
    if (!path) return std::nullopt;
    return std::move(*path);
}

std::expected<void, std::string> setEnvironment(const char* name, std::string_view value) {
    const auto wname = toUtf16(name);
    const auto wvalue = toUtf16(value);
    if (!wname || !wvalue) return std::unexpected("invalid argument");
    if (!::SetEnvironmentVariableW(wide(*wname), wide(*wvalue))) return std::unexpected(systemMessage(::GetLastError()));
    return {};
}

std::expected<Library, std::string> loadLibrary(const std::string& path) {
    // A path read from a UTF-16 registry value up to its first NUL converts.
    const auto wpath = toUtf16(path).value_or(u"");
    // The library's own dependencies lie beside it; everything else comes
    // from System32. These flags need an absolute path: a relative one
    // fails (ERROR_INVALID_PARAMETER) instead of being searched for.
    HMODULE module =
        lazy::LoadLibraryExW(wide(wpath), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return std::unexpected(systemMessage(::GetLastError()));
    return module;
}

std::expected<CreateInterfaceFunction, std::string> findCreateInterface(Library library) {
    FARPROC address = lazy::GetProcAddress(static_cast<HMODULE>(library), "CreateInterface");
    if (!address) return std::unexpected(systemMessage(::GetLastError()));
    // FARPROC is a generic procedure pointer; the real signature is ours.
    return reinterpret_cast<CreateInterfaceFunction>(reinterpret_cast<void (*)()>(address));
}

void freeLibrary(Library library) { lazy::FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace steam_platform
