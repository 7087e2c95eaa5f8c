#include "steamclient_windows.h"

#include <windows.h>

#include <algorithm>

#include "lazy_windows.h"
#include "registry_windows.h"
#include "system_message_windows.h"
#include "unicode.h"
#include "wide_windows.h"

namespace {

// ISteamClient slots.
constexpr std::size_t kCreateSteamPipe = 0;
constexpr std::size_t kReleaseSteamPipe = 1;
constexpr std::size_t kConnectToGlobalUser = 2;
constexpr std::size_t kReleaseUser = 4;
constexpr std::size_t kGetISteamApps = 15;
// ISteamApps slots.
constexpr std::size_t kIsSubscribed = 0;
constexpr std::size_t kGetCurrentBetaName = 15;
constexpr std::size_t kIsAppInstalled = 19;
constexpr std::size_t kGetNumBetas = 30;
constexpr std::size_t kGetBetaInfo = 31;
constexpr std::size_t kSetActiveBeta = 32;

bool yes(std::uintptr_t result) { return (result & 0xFF) != 0; }

// Real games have a handful of branches; a client that claims more is not
// asked for each of millions.
constexpr std::int32_t kMaxBetas = 1000;

using CreateInterfaceFunction = std::uintptr_t (*)(const char* version, std::int32_t* returnCode);

}  // namespace

std::string fromCStr(const char* buffer, std::size_t length) {
    std::size_t n = 0;
    while (n < length && buffer[n] != '\0') ++n;
    return std::string(buffer, n);
}

SteamSession::SteamSession(SteamSession&& other) noexcept { *this = std::move(other); }

SteamSession& SteamSession::operator=(SteamSession&& other) noexcept {
    if (this != &other) {
        Close();
        // The handles change hands; the other session is left closed.
        module = std::exchange(other.module, 0);
        steamClient = std::exchange(other.steamClient, 0);
        steamApps = std::exchange(other.steamApps, 0);
        pipe = std::exchange(other.pipe, 0);
        user = std::exchange(other.user, 0);
    }
    return *this;
}

void SteamSession::Close() {
    if (steamClient != 0) {
        if (user != 0 && pipe != 0) {
            vtableCall(steamClient, kReleaseUser, pipe, user);
            user = 0;
        }
        if (pipe != 0) {
            vtableCall(steamClient, kReleaseSteamPipe, pipe);
            pipe = 0;
        }
        steamClient = 0;
    }
    // The ISteamApps object is not released; it dies with the library.
    steamApps = 0;
    if (module != 0) {
        lazy::FreeLibrary(reinterpret_cast<HMODULE>(module));
        module = 0;
    }
}

Result<SteamSession> OpenSteamSession(std::string_view appID) {
    auto pid = readRegDWORD(kActiveProcessKey, "pid");
    if (!pid || *pid == 0) return fail("Steam is not running. Please open Steam, sign in, and try again.");

    auto dll = readRegString(kActiveProcessKey, "SteamClientDll64");
    // Trimming only tests for a blank path; the path is loaded as it was read.
    if (!dll || unicode::trimSpace(*dll).empty())
        return fail("Could not locate Steam's steamclient64.dll from the registry. Make sure 64-bit Steam is running.");

    const auto wappID = toUtf16(appID);
    if (!wappID) return fail("failed to set SteamAppId: invalid argument");
    if (!::SetEnvironmentVariableW(L"SteamAppId", wide(*wappID)))
        return fail("failed to set SteamAppId: " + systemMessage(::GetLastError()));
    ::SetEnvironmentVariableW(L"SteamGameId", wide(*wappID));

    // The path came out of a UTF-16 registry value up to its first NUL, so it converts.
    const auto wpath = toUtf16(*dll).value_or(u"");
    // The library's own dependencies lie beside it; everything else comes
    // from System32. These flags need an absolute path: a relative one
    // fails (ERROR_INVALID_PARAMETER) instead of being searched for.
    HMODULE module =
        lazy::LoadLibraryExW(wide(wpath), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return fail("failed to load " + *dll + ": " + systemMessage(::GetLastError()));

    // From here the session owns the library: every failure below releases
    // it (the destructor closes), and each handle is stored as soon as it
    // is obtained so that Close releases exactly what was acquired.
    SteamSession session;
    session.module = reinterpret_cast<std::uintptr_t>(module);

    FARPROC export_ = lazy::GetProcAddress(module, "CreateInterface");
    if (!export_) {
        const std::string reason = systemMessage(::GetLastError());
        return fail("steamclient64.dll missing CreateInterface export: " + reason);
    }
    const auto createInterface = reinterpret_cast<CreateInterfaceFunction>(reinterpret_cast<void (*)()>(export_));

    std::int32_t returnCode = 0;
    for (const char* version : {"SteamClient021", "SteamClient020"}) {
        session.steamClient = createInterface(version, &returnCode);
        if (session.steamClient != 0) break;
    }
    if (session.steamClient == 0) return fail("failed to acquire ISteamClient interface from Steam");

    session.pipe = vtableCall(session.steamClient, kCreateSteamPipe);
    if (session.pipe == 0) return fail("CreateSteamPipe failed \xE2\x80\x94 make sure Steam is running and signed in");

    session.user = vtableCall(session.steamClient, kConnectToGlobalUser, session.pipe);
    if (session.user == 0)
        return fail("Steam refused to attach to AppID " + std::string(appID) +
                    ".\n\nMake sure you are signed into Steam and own this game in your library.");

    for (const char* version : {"STEAMAPPS_INTERFACE_VERSION008", "STEAMAPPS_INTERFACE_VERSION009"}) {
        session.steamApps = vtableCall(session.steamClient, kGetISteamApps, session.user, session.pipe, version);
        if (session.steamApps != 0) break;
    }
    if (session.steamApps == 0) return fail("failed to acquire ISteamApps interface from Steam");

    return session;
}

bool SteamSession::IsSubscribed() { return yes(vtableCall(steamApps, kIsSubscribed)); }

bool SteamSession::IsAppInstalled(std::string_view appID) {
    if (appID.empty()) return false;
    std::uint64_t value = 0;
    for (char c : appID) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return false;  // checked per digit, so leading zeros cannot overflow
    }
    return yes(vtableCall(steamApps, kIsAppInstalled, static_cast<std::uint32_t>(value)));
}

std::pair<std::string, bool> SteamSession::CurrentBetaName() {
    char name[256] = {};
    if (!yes(vtableCall(steamApps, kGetCurrentBetaName, name, sizeof name))) return {"public", false};
    std::string text = fromCStr(name, sizeof name);
    if (text.empty()) return {"public", false};
    return {std::move(text), true};
}

BetaList SteamSession::ListBetas() {
    BetaList list;
    const auto total =
        static_cast<std::int32_t>(vtableCall(steamApps, kGetNumBetas, &list.available, &list.privateCount) & 0xFFFFFFFFu);
    for (std::int32_t index = 0; index < std::min(total, kMaxBetas); ++index) {
        std::uint32_t flags = 0, buildID = 0;
        char name[128] = {};
        char description[256] = {};
        if (!yes(vtableCall(steamApps, kGetBetaInfo, index, &flags, &buildID, name, sizeof name, description,
                            sizeof description)))
            continue;
        list.branches.push_back(
            {fromCStr(name, sizeof name), fromCStr(description, sizeof description), flags, buildID});
    }
    return list;
}

bool SteamSession::SetActiveBeta(std::string_view name) {
    return yes(vtableCall(steamApps, kSetActiveBeta, cstr(name).c_str()));
}
