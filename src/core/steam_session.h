// Attaching to the running Steam client through its own client library
// (steamclient64.dll on Windows, steamclient.so on Linux), and the
// questions and the branch switch put to it.
//
// An interface object of the library is an address whose first word points
// to its function table; slot n is entry n of that table. Every call passes
// the object first and each argument as a pointer-sized integer, in the
// platform's own convention of a virtual call (Windows x64, or the System V
// AMD64 ABI of GCC on Linux): a plain function pointer called with integers
// is that convention on both, and these interfaces have no virtual
// destructor that would shift the slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "error.h"
#include "steam_platform.h"
#include "unique.h"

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

// The two interfaces, as tags: an object of one cannot be passed where the
// other's slot is called.
struct ISteamClient;
struct ISteamApps;

template <typename Interface>
struct InterfaceObject {
    std::uintptr_t address = 0;
    explicit operator bool() const { return address != 0; }
    bool operator==(const InterfaceObject&) const = default;
};

// A pipe and a user handle of the client, distinct so that a call cannot
// swap them; 0 is none.
enum class SteamPipe : std::uintptr_t {};
enum class SteamUser : std::uintptr_t {};

// A slot of an interface's function table: the interface it belongs to,
// what its result means, and the arguments its function takes after the
// object. The signature is written once, in the slot's constant, so a call
// on the wrong interface or with the wrong count or kind of arguments does
// not compile, and the caller gets the result as its type.
template <typename Interface, std::size_t Index, typename Result, typename... Params>
struct Slot {
    static constexpr std::size_t index = Index;
};

namespace steam_detail {
template <typename T>
std::uintptr_t word(T value) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::uintptr_t>(std::to_underlying(value));
    else if constexpr (std::is_integral_v<T>)
        return static_cast<std::uintptr_t>(value);  // signed values are sign-extended, as the ABI does
    else {
        static_assert(std::is_pointer_v<T>, "slot arguments are integers, handles or addresses");
        return reinterpret_cast<std::uintptr_t>(value);
    }
}
template <typename T>
using Word = std::uintptr_t;

// What the caller takes of the function's pointer-sized result: a yes in
// its lowest byte, a count in its low 32 bits, or the whole value (an
// address or a handle).
template <typename Result>
Result taken(std::uintptr_t value) {
    if constexpr (std::is_same_v<Result, bool>)
        return (value & 0xFF) != 0;
    else if constexpr (std::is_same_v<Result, std::int32_t>)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    else if constexpr (std::is_enum_v<Result>)
        return static_cast<Result>(value);
    else
        return Result{value};  // an interface object
}
}  // namespace steam_detail

// Calls `slot` of `object` with the object first and `args` after it.
template <typename Interface, std::size_t Index, typename Result, typename... Params>
Result vtableCall(InterfaceObject<Interface> object, Slot<Interface, Index, Result, Params...>,
                  std::type_identity_t<Params>... args) {
    using Function = std::uintptr_t (*)(std::uintptr_t, steam_detail::Word<Params>...);
    const auto* table = *reinterpret_cast<const std::uintptr_t* const*>(object.address);
    const auto function = reinterpret_cast<Function>(table[Index]);
    const std::uintptr_t value = function(object.address, steam_detail::word(args)...);
    if constexpr (!std::is_void_v<Result>) return steam_detail::taken<Result>(value);
}

namespace steam_slots {
using Apps = InterfaceObject<ISteamApps>;
inline constexpr Slot<ISteamClient, 0, SteamPipe> CreateSteamPipe;
inline constexpr Slot<ISteamClient, 1, void, SteamPipe> ReleaseSteamPipe;
inline constexpr Slot<ISteamClient, 2, SteamUser, SteamPipe> ConnectToGlobalUser;
inline constexpr Slot<ISteamClient, 4, void, SteamPipe, SteamUser> ReleaseUser;
inline constexpr Slot<ISteamClient, 15, Apps, SteamUser, SteamPipe, const char*> GetISteamApps;  // version

inline constexpr Slot<ISteamApps, 0, bool> IsSubscribed;
inline constexpr Slot<ISteamApps, 15, bool, char*, std::size_t> GetCurrentBetaName;        // buffer, its size
inline constexpr Slot<ISteamApps, 19, bool, std::uint32_t> IsAppInstalled;                 // AppID
inline constexpr Slot<ISteamApps, 30, std::int32_t, std::int32_t*, std::int32_t*> GetNumBetas;  // available, private
// index, flags, build id, name, its size, description, its size
inline constexpr Slot<ISteamApps, 31, bool, std::int32_t, std::uint32_t*, std::uint32_t*, char*, std::size_t, char*,
                      std::size_t>
    GetBetaInfo;
inline constexpr Slot<ISteamApps, 32, bool, const char*> SetActiveBeta;  // name
}  // namespace steam_slots

// The text's bytes and one zero byte; pass .c_str(), which lives until the
// end of the full expression holding the call.
inline std::string cstr(std::string_view text) { return std::string(text); }
// The bytes up to the first zero byte, or all `length` bytes without one.
std::string fromCStr(const char* buffer, std::size_t length);

// The client library, loaded by the platform and freed by its owner.
struct SteamLibraryTraits {
    using Handle = steam_platform::Library;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { steam_platform::freeLibrary(h); }
};
using UniqueSteamLibrary = Unique<SteamLibraryTraits>;

struct LoadedSteamLibrary {
    UniqueSteamLibrary library;
    steam_platform::CreateInterfaceFunction createInterface = nullptr;
};
// Why the library is not usable: it did not load, or it has no
// CreateInterface; `reason` is the system's own text.
struct SteamLibraryFailure {
    bool loaded = false;
    std::string reason;
};
// Loads the library at `path` as the platform's session does (steam_platform.h)
// and finds its CreateInterface; the library is freed again on failure.
// The session, the launch and --check load it only through this.
[[nodiscard]] std::expected<LoadedSteamLibrary, SteamLibraryFailure> loadSteamLibrary(const std::string& path);

// The attachment to the running Steam client for one AppID. Move-only;
// it closes itself when destroyed, and Close() may be called earlier and
// more than once. Each part is released by its own owner, in the order
// the client needs: the user, then the pipe, then the library.
class SteamSession {
public:
    SteamSession(SteamSession&&) noexcept = default;
    // A member-wise assignment would free the library before the user and
    // the pipe are given back.
    SteamSession& operator=(SteamSession&&) = delete;

    // Releases the user (slot 4) and the pipe (slot 1), then frees the library.
    void Close() { SteamSession closing(std::move(*this)); }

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
        InterfaceObject<ISteamClient> client;
        SteamPipe pipe{};
        bool operator==(const Pipe&) const = default;
    };
    struct PipeTraits {
        using Handle = Pipe;
        static Handle invalid() { return {}; }
        static void close(Handle h) { vtableCall(h.client, steam_slots::ReleaseSteamPipe, h.pipe); }
    };
    struct User {
        InterfaceObject<ISteamClient> client;
        SteamPipe pipe{};
        SteamUser user{};
        bool operator==(const User&) const = default;
    };
    struct UserTraits {
        using Handle = User;
        static Handle invalid() { return {}; }
        static void close(Handle h) { vtableCall(h.client, steam_slots::ReleaseUser, h.pipe, h.user); }
    };
    // The interface objects belong to the library: nothing releases them,
    // and they die with it. Their owner only leaves none behind when moved.
    template <typename Interface>
    struct BorrowedTraits {
        using Handle = InterfaceObject<Interface>;
        static Handle invalid() { return {}; }
        static void close(Handle) {}
    };

    explicit SteamSession(UniqueSteamLibrary library) : library_(std::move(library)) {}

    InterfaceObject<ISteamClient> client() const { return client_.get(); }
    InterfaceObject<ISteamApps> apps() const { return apps_.get(); }

    // Declared in the order of acquisition, so destroyed in the order of
    // release.
    UniqueSteamLibrary library_;
    Unique<BorrowedTraits<ISteamClient>> client_;
    Unique<PipeTraits> pipe_;
    Unique<UserTraits> user_;
    Unique<BorrowedTraits<ISteamApps>> apps_;
};

// Finds the running client where the platform publishes it, sets
// SteamAppId and SteamGameId, loads the library and attaches for `appID`.
// Returns a complete session, or a message for the user after releasing
// whatever had been acquired (the environment variables stay set).
[[nodiscard]] Result<SteamSession> OpenSteamSession(std::string_view appID);
