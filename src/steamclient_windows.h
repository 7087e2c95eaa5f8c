// Attaching to the running Steam client through its own client library,
// steamclient64.dll, and the questions and the branch switch put to it.
//
// An interface object of the library is an address whose first word points
// to its function table; slot n is entry n of that table. Every call passes
// the object first and each argument as a pointer-sized integer, in the
// Windows x64 convention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "text.h"

struct BetaBranchInfo {
    std::string Name;         // at most 128 bytes, as the client wrote them
    std::string Description;  // at most 256 bytes
    std::uint32_t Flags = 0;
    std::uint32_t BuildID = 0;
};

struct BetaList {
    std::vector<BetaBranchInfo> branches;
    std::int32_t available = 0;
    std::int32_t privateCount = 0;
};

namespace steam_detail {
template <typename T>
std::uintptr_t word(T value) {
    static_assert(std::is_integral_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
                  "slot arguments are integers or addresses");
    if constexpr (std::is_integral_v<T>)
        return static_cast<std::uintptr_t>(value);  // signed values are sign-extended, as the ABI does
    else
        return reinterpret_cast<std::uintptr_t>(value);
}
template <typename T>
using Word = std::uintptr_t;
}  // namespace steam_detail

// Calls slot `slot` of the interface object at `object` with the object
// first and `args` after it; returns the function's whole result. The
// argument count is fixed at each call site by the template.
template <typename... Args>
std::uintptr_t vtableCall(std::uintptr_t object, std::size_t slot, Args... args) {
    using Function = std::uintptr_t (*)(std::uintptr_t, steam_detail::Word<Args>...);
    const auto* table = *reinterpret_cast<const std::uintptr_t* const*>(object);
    const auto function = reinterpret_cast<Function>(table[slot]);
    return function(object, steam_detail::word(args)...);
}

// The text's bytes and one zero byte; pass .c_str(), which lives until the
// end of the full expression holding the call.
inline std::string cstr(std::string_view text) { return std::string(text); }
// The bytes up to the first zero byte, or all `length` bytes without one.
std::string fromCStr(const char* buffer, std::size_t length);

// The attachment to the running Steam client for one AppID: five handles,
// 0 when not held. Move-only; it closes itself when destroyed, and Close()
// may be called earlier and more than once.
class SteamSession {
public:
    std::uintptr_t module = 0;
    std::uintptr_t steamClient = 0;
    std::uintptr_t steamApps = 0;
    std::uintptr_t pipe = 0;
    std::uintptr_t user = 0;

    SteamSession() = default;
    SteamSession(SteamSession&& other) noexcept;
    SteamSession& operator=(SteamSession&& other) noexcept;
    SteamSession(const SteamSession&) = delete;
    SteamSession& operator=(const SteamSession&) = delete;
    ~SteamSession() { Close(); }

    // Releases the user (slot 4) and the pipe (slot 1), then frees the library.
    void Close();

    // The queries answer with values only, never with errors.
    bool IsSubscribed();
    // No, without asking, unless the AppID is an unsigned 32-bit decimal number.
    bool IsAppInstalled(std::string_view appID);
    // The branch name, and whether the client named one ("public", false if not).
    std::pair<std::string, bool> CurrentBetaName();
    // The branches in index order (refused indexes left out) and both counts;
    // at most the first 1,000 indexes are asked for.
    BetaList ListBetas();
    bool SetActiveBeta(std::string_view name);
};

// Finds the client through HKCU\Software\Valve\Steam\ActiveProcess, sets
// SteamAppId and SteamGameId, loads the library and attaches for `appID`.
// Returns a complete session, or a message for the user after releasing
// whatever had been acquired (the environment variables stay set).
[[nodiscard]] Result<SteamSession> OpenSteamSession(std::string_view appID);

inline constexpr std::string_view kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";
