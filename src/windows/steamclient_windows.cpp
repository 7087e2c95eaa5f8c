#include "steamclient_windows.h"

#include <windows.h>

#include <algorithm>

#include "lazy_windows.h"
#include "registry_windows.h"
#include "system_message_windows.h"
#include "text.h"
#include "unicode.h"
#include "wide_windows.h"

namespace {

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

void SteamSession::Close() {
    user_.reset();
    pipe_.reset();
    apps_ = 0;
    client_ = 0;
    module_.reset();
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
    UniqueModule module(
        lazy::LoadLibraryExW(wide(wpath), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return fail("failed to load " + *dll + ": " + systemMessage(::GetLastError()));

    // From here the session owns the library: every failure below releases
    // it (the destructor closes), and each handle is stored as soon as it
    // is obtained so that Close releases exactly what was acquired.
    const HMODULE library = module.get();
    SteamSession session(std::move(module));

    FARPROC export_ = lazy::GetProcAddress(library, "CreateInterface");
    if (!export_) {
        const std::string reason = systemMessage(::GetLastError());
        return fail("steamclient64.dll missing CreateInterface export: " + reason);
    }
    const auto createInterface = reinterpret_cast<CreateInterfaceFunction>(reinterpret_cast<void (*)()>(export_));

    std::int32_t returnCode = 0;
    for (const char* version : {"SteamClient021", "SteamClient020"}) {
        session.client_ = createInterface(version, &returnCode);
        if (session.client_ != 0) break;
    }
    const std::uintptr_t client = session.client_;
    if (client == 0) return fail("failed to acquire ISteamClient interface from Steam");

    const SteamHandle pipe = vtableCall(client, steam_slots::CreateSteamPipe);
    if (pipe == 0) return fail("CreateSteamPipe failed \xE2\x80\x94 make sure Steam is running and signed in");
    session.pipe_.reset({client, pipe});

    const SteamHandle user = vtableCall(client, steam_slots::ConnectToGlobalUser, pipe);
    if (user == 0)
        return fail("Steam refused to attach to AppID " + std::string(appID) +
                    ".\n\nMake sure you are signed into Steam and own this game in your library.");
    session.user_.reset({client, pipe, user});

    for (const char* version : {"STEAMAPPS_INTERFACE_VERSION008", "STEAMAPPS_INTERFACE_VERSION009"}) {
        session.apps_ = vtableCall(client, steam_slots::GetISteamApps, user, pipe, version);
        if (session.apps_ != 0) break;
    }
    if (session.apps_ == 0) return fail("failed to acquire ISteamApps interface from Steam");

    return session;
}

bool SteamSession::IsSubscribed() { return yes(vtableCall(apps_, steam_slots::IsSubscribed)); }

bool SteamSession::IsAppInstalled(std::string_view appID) {
    if (appID.empty()) return false;
    std::uint64_t value = 0;
    for (char c : appID) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return false;  // checked per digit, so leading zeros cannot overflow
    }
    return yes(vtableCall(apps_, steam_slots::IsAppInstalled, static_cast<std::uint32_t>(value)));
}

std::pair<std::string, bool> SteamSession::CurrentBetaName() {
    char name[256] = {};
    if (!yes(vtableCall(apps_, steam_slots::GetCurrentBetaName, name, sizeof name))) return {"public", false};
    std::string text = fromCStr(name, sizeof name);
    if (text.empty()) return {"public", false};
    return {std::move(text), true};
}

BetaList SteamSession::ListBetas() {
    BetaList list;
    const auto total =
        static_cast<std::int32_t>(vtableCall(apps_, steam_slots::GetNumBetas, &list.available, &list.privateCount) & 0xFFFFFFFFu);
    for (std::int32_t index = 0; index < std::min(total, kMaxBetas); ++index) {
        std::uint32_t flags = 0, buildID = 0;
        char name[128] = {};
        char description[256] = {};
        if (!yes(vtableCall(apps_, steam_slots::GetBetaInfo, index, &flags, &buildID, name, sizeof name, description,
                            sizeof description)))
            continue;
        list.branches.push_back(
            {fromCStr(name, sizeof name), fromCStr(description, sizeof description), flags, buildID});
    }
    return list;
}

bool SteamSession::SetActiveBeta(std::string_view name) {
    return yes(vtableCall(apps_, steam_slots::SetActiveBeta, cstr(name).c_str()));
}
