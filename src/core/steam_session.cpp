/*
 * Attaches to the running Steam client through its own library and asks it about one game.
 * OpenSteamSession acquires library, client, pipe, user and apps interface in that order, each
 * needing the ones before it, and hands them over as one SteamSession. The session's methods then
 * call the apps interface by vtable slot and copy what Steam writes into local buffers out as
 * strings.
 */
#include "steam_session.h"

#include <algorithm>

#include "unicode.h"

namespace {

// Real games have a handful of branches; a client that claims more is not
// asked for each of millions.
constexpr std::int32_t kMaxBetas = 1000;

constexpr std::string_view kNotRunning = "Steam is not running. Please open Steam, sign in, and try again.";

}  // namespace

// Stops at `length` even without a terminator, so a buffer that Steam filled completely is not
// read past its end.
std::string fromCStr(const char* buffer, std::size_t length) {
    std::size_t n = 0;
    while (n < length && buffer[n] != '\0') ++n;
    return std::string(buffer, n);
}

// The flag in the failure tells the two steps apart: false when the library did not load, true
// when it loaded but lacks the export. OpenSteamSession picks its message by it.
std::expected<LoadedSteamLibrary, SteamLibraryFailure> loadSteamLibrary(const std::string& path) {
    auto loaded = steam_platform::loadLibrary(path);
    if (!loaded) return std::unexpected(SteamLibraryFailure{false, std::move(loaded.error())});
    LoadedSteamLibrary library{UniqueSteamLibrary(*loaded)};
    auto found = steam_platform::findCreateInterface(library.library.get());
    if (!found) return std::unexpected(SteamLibraryFailure{true, std::move(found.error())});
    library.createInterface = *found;
    return library;
}

Result<SteamSession> OpenSteamSession(std::string_view appID) {
    if (auto supported = steam_platform::supportedClient(); !supported) return std::unexpected(supported.error());
    // The number serves only this test.
    auto pid = steam_platform::steamProcessId();
    // An id of 0 counts as no client, since the Windows layer passes it on as read.
    if (!pid || *pid == 0) return fail(std::string(kNotRunning));

    auto path = steam_platform::publishedLibraryPath();
    // Trimming only tests for a blank path; the path is loaded as it was read.
    if (!path || unicode::trimSpace(*path).empty()) return fail(std::string(steam_platform::kLibraryNotFound));

    // Steam takes the game's identity from the process environment, so this is set before the
    // library loads and the user connects. Only SteamAppId is required; a failure to set
    // SteamGameId is ignored.
    if (auto set = steam_platform::setEnvironment("SteamAppId", appID); !set)
        return fail("failed to set SteamAppId: " + set.error());
    static_cast<void>(steam_platform::setEnvironment("SteamGameId", appID));

    auto loaded = loadSteamLibrary(*path);
    if (!loaded && !loaded.error().loaded) return fail("failed to load " + *path + ": " + loaded.error().reason);
    // From here the session owns the library (a failed lookup has already
    // freed it): every failure below releases it as the session closes, and
    // each handle is stored as soon as it is obtained so that exactly what
    // was acquired is released.
    if (!loaded)
        return fail(std::string(steam_platform::kLibraryName) + " missing CreateInterface export: " + loaded.error().reason);
    // Copied out before the library moves into the session; the pointer stays callable only while
    // the session keeps the library loaded.
    const auto createInterface = loaded->createInterface;
    SteamSession session(std::move(loaded->library));

    std::int32_t returnCode = 0;
    // The older version is tried only when the newer one yields null; the returned pointer
    // decides, not returnCode.
    for (const char* version : {"SteamClient021", "SteamClient020"}) {
        session.client_.reset(InterfaceObject<ISteamClient>{createInterface(version, &returnCode)});
        if (session.client_) break;
    }
    if (!session.client_) return fail("failed to acquire ISteamClient interface from Steam");
    const auto client = session.client();

    const SteamPipe pipe = vtableCall(client, steam_slots::CreateSteamPipe);
    if (pipe == SteamPipe{}) return fail("CreateSteamPipe failed \xE2\x80\x94 make sure Steam is running and signed in");
    session.pipe_.reset({client, pipe});

    const SteamUser user = vtableCall(client, steam_slots::ConnectToGlobalUser, pipe);
    if (user == SteamUser{})
        return fail("Steam refused to attach to AppID " + std::string(appID) +
                    ".\n\nMake sure you are signed into Steam and own this game in your library.");
    // Stored with the client and pipe it came from, because Steam's release call for a user needs
    // both.
    session.user_.reset({client, pipe, user});

    for (const char* version : {"STEAMAPPS_INTERFACE_VERSION008", "STEAMAPPS_INTERFACE_VERSION009"}) {
        session.apps_.reset(vtableCall(client, steam_slots::GetISteamApps, user, pipe, version));
        if (session.apps_) break;
    }
    if (!session.apps_) return fail("failed to acquire ISteamApps interface from Steam");

    return session;
}

bool SteamSession::IsSubscribed() { return vtableCall(apps(), steam_slots::IsSubscribed); }

// Asks Steam only for a decimal number that fits 32 bits: 4294967295 is passed on, 4294967296
// gives false at its last digit, as do an empty text and one with a sign or letter.
bool SteamSession::IsAppInstalled(std::string_view appID) {
    if (appID.empty()) return false;
    std::uint64_t value = 0;
    for (char c : appID) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return false;  // checked per digit, so leading zeros cannot overflow
    }
    return vtableCall(apps(), steam_slots::IsAppInstalled, static_cast<std::uint32_t>(value));
}

// The second value tells whether the client named a branch; a failed call and an empty name both
// give "public" with false.
std::pair<std::string, bool> SteamSession::CurrentBetaName() {
    char name[256] = {};
    if (!vtableCall(apps(), steam_slots::GetCurrentBetaName, name, sizeof name)) return {"public", false};
    std::string text = fromCStr(name, sizeof name);
    if (text.empty()) return {"public", false};
    return {std::move(text), true};
}

BetaList SteamSession::ListBetas() {
    BetaList list;
    // The counts are kept as the client wrote them, even when fewer branches end up listed. A
    // negative total lists none.
    const std::int32_t total = vtableCall(apps(), steam_slots::GetNumBetas, &list.available, &list.privateCount);
    for (std::int32_t index = 0; index < std::min(total, kMaxBetas); ++index) {
        std::uint32_t flags = 0, buildID = 0;
        char name[128] = {};
        char description[256] = {};
        // An index the client gives no information for is skipped, and the ones after it are still
        // listed.
        if (!vtableCall(apps(), steam_slots::GetBetaInfo, index, &flags, &buildID, name, sizeof name, description,
                        sizeof description))
            continue;
        list.branches.push_back(
            {fromCStr(name, sizeof name), fromCStr(description, sizeof description), flags, buildID});
    }
    return list;
}

bool SteamSession::SetActiveBeta(std::string_view name) {
    // A string_view promises no terminator, so Steam gets a terminated copy, a temporary that
    // lives until the call has returned.
    return vtableCall(apps(), steam_slots::SetActiveBeta, cstr(name).c_str());
}
