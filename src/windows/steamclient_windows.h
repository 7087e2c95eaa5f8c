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

#include "error.h"
#include "handle_windows.h"
#include "lazy_windows.h"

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

// A slot of an interface's function table, with the arguments its
// function takes after the object: the signature is written once, in the
// slot's constant, so a call with the wrong count or kind of arguments
// does not compile.
template <std::size_t Index, typename... Params>
struct Slot {
    static constexpr std::size_t index = Index;
};

namespace steam_detail {
template <typename T>
std::uintptr_t word(T value) {
    static_assert(std::is_integral_v<T> || std::is_pointer_v<T>, "slot arguments are integers or addresses");
    if constexpr (std::is_integral_v<T>)
        return static_cast<std::uintptr_t>(value);  // signed values are sign-extended, as the ABI does
    else
        return reinterpret_cast<std::uintptr_t>(value);
}
template <typename T>
using Word = std::uintptr_t;
}  // namespace steam_detail

// Calls `slot` of the interface object at `object` with the object first
// and `args` after it, each as a pointer-sized integer; returns the
// function's whole result (an address or handle, a count in its low 32
// bits, or a yes in its lowest byte, by the slot).
template <std::size_t Index, typename... Params>
std::uintptr_t vtableCall(std::uintptr_t object, Slot<Index, Params...>, std::type_identity_t<Params>... args) {
    using Function = std::uintptr_t (*)(std::uintptr_t, steam_detail::Word<Params>...);
    const auto* table = *reinterpret_cast<const std::uintptr_t* const*>(object);
    const auto function = reinterpret_cast<Function>(table[Index]);
    return function(object, steam_detail::word(args)...);
}

// A pipe or user handle of the client; 0 is none.
using SteamHandle = std::uintptr_t;

namespace steam_slots {
// ISteamClient.
inline constexpr Slot<0> CreateSteamPipe;
inline constexpr Slot<1, SteamHandle> ReleaseSteamPipe;                     // pipe
inline constexpr Slot<2, SteamHandle> ConnectToGlobalUser;                  // pipe
inline constexpr Slot<4, SteamHandle, SteamHandle> ReleaseUser;             // pipe, user
inline constexpr Slot<15, SteamHandle, SteamHandle, const char*> GetISteamApps;  // user, pipe, version
// ISteamApps.
inline constexpr Slot<0> IsSubscribed;
inline constexpr Slot<15, char*, std::size_t> GetCurrentBetaName;        // buffer, its size
inline constexpr Slot<19, std::uint32_t> IsAppInstalled;                 // AppID
inline constexpr Slot<30, std::int32_t*, std::int32_t*> GetNumBetas;     // available, private
// index, flags, build id, name, its size, description, its size
inline constexpr Slot<31, std::int32_t, std::uint32_t*, std::uint32_t*, char*, std::size_t, char*, std::size_t>
    GetBetaInfo;
inline constexpr Slot<32, const char*> SetActiveBeta;  // name
}  // namespace steam_slots

// The text's bytes and one zero byte; pass .c_str(), which lives until the
// end of the full expression holding the call.
inline std::string cstr(std::string_view text) { return std::string(text); }
// The bytes up to the first zero byte, or all `length` bytes without one.
std::string fromCStr(const char* buffer, std::size_t length);

// The attachment to the running Steam client for one AppID. Move-only;
// it closes itself when destroyed, and Close() may be called earlier and
// more than once. Each part is released by its own owner, in the order
// the client needs: the user, then the pipe, then the library.
class SteamSession {
public:
    // The interface addresses are plain numbers: they change hands with
    // the owners, and the other session is left closed.
    SteamSession(SteamSession&& other) noexcept
        : module_(std::move(other.module_)),
          client_(std::exchange(other.client_, 0)),
          pipe_(std::move(other.pipe_)),
          user_(std::move(other.user_)),
          apps_(std::exchange(other.apps_, 0)) {}
    SteamSession& operator=(SteamSession&&) = delete;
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

private:
    friend Result<SteamSession> OpenSteamSession(std::string_view appID);

    // A handle the client gave out, given back through the client's own slot.
    struct Pipe {
        std::uintptr_t client = 0;
        SteamHandle pipe = 0;
        bool operator==(const Pipe&) const = default;
    };
    struct PipeTraits {
        using Handle = Pipe;
        static Handle invalid() { return {}; }
        static void close(Handle h) { vtableCall(h.client, steam_slots::ReleaseSteamPipe, h.pipe); }
    };
    struct User {
        std::uintptr_t client = 0;
        SteamHandle pipe = 0;
        SteamHandle user = 0;
        bool operator==(const User&) const = default;
    };
    struct UserTraits {
        using Handle = User;
        static Handle invalid() { return {}; }
        static void close(Handle h) { vtableCall(h.client, steam_slots::ReleaseUser, h.pipe, h.user); }
    };

    explicit SteamSession(UniqueModule module) : module_(std::move(module)) {}

    // Declared in the order of acquisition, so destroyed in the order of
    // release. The interface objects belong to the library: nothing
    // releases them, and they die with it.
    UniqueModule module_;
    std::uintptr_t client_ = 0;
    Unique<PipeTraits> pipe_;
    Unique<UserTraits> user_;
    std::uintptr_t apps_ = 0;
};

// Finds the client through HKCU\Software\Valve\Steam\ActiveProcess, sets
// SteamAppId and SteamGameId, loads the library and attaches for `appID`.
// Returns a complete session, or a message for the user after releasing
// whatever had been acquired (the environment variables stay set).
[[nodiscard]] Result<SteamSession> OpenSteamSession(std::string_view appID);

inline constexpr std::string_view kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";
