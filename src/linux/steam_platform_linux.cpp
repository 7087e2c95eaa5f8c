// Where the Steam client on Linux publishes itself (steam_files_linux.h),
// and its library loaded by absolute path with dlopen.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "steam_files_linux.h"
#include "steam_platform.h"

namespace steam_platform {

const std::string_view kLibraryName = "steamclient.so";
const std::string_view kLibraryNotFound =
    "Could not locate Steam's steamclient.so from ~/.steam/registry.vdf or ~/.steam/sdk64. Make sure 64-bit Steam is "
    "running.";

// A pid entry in registry.vdf decides alone, even when it is malformed; steam.pid is read only
// when that file or the entry is absent. A registry.vdf that exists but cannot be read ends the
// search with its reason.
std::expected<std::uint32_t, std::string> steamProcessId() {
    auto published = steam_files::activeProcessValue("pid");
    if (!published) return std::unexpected(published.error());
    std::optional<std::uint32_t> pid;
    std::string where;
    if (*published) {
        where = "in ~/.steam/registry.vdf";
        // readProcessId turns down 0 like any malformed text, so the exact text "0" is told apart
        // afterwards to give an exited client its own message.
        pid = steam_files::readProcessId(**published);
        // The client writes 0 there when it exits.
        if (!pid && **published == "0") return std::unexpected("is 0 " + where);
    } else {
        const auto home = steam_files::home();
        if (!home) return std::unexpected("cannot be found without a home folder");
        auto text = steam_files::readSmallFile(*home + "/.steam/steam.pid", 64);
        where = "in ~/.steam/steam.pid";
        if (!text) return std::unexpected("is missing: ~/.steam/steam.pid " + text.error());
        pid = steam_files::readProcessId(*text);
    }
    if (!pid) return std::unexpected("is not a process id " + where);
    // Either file can keep the number of a client that has ended, so a well-formed number counts
    // only while it names a live process of this user.
    if (!steam_files::isOwnRunningProcess(*pid))
        return std::unexpected(std::to_string(*pid) + " " + where + " names no running process of this user");
    return *pid;
}

// The Flatpak folder matters only when no process was found, so a leftover one does not block a
// running client. Success does not prove that Steam runs: it is also the result when neither is
// found.
Status supportedClient() {
    if (steamProcessId()) return {};
    const auto home = steam_files::home();
    struct stat info {};
    if (home && ::stat((*home + "/.var/app/com.valvesoftware.Steam").c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return fail(
            "Steam is installed as a Flatpak (com.valvesoftware.Steam), which Branchlet does not support yet: "
            "please use Steam from your distribution's packages or from Valve.");
    return {};
}

// An absent entry falls back to the sdk64 path, but an unreadable registry.vdf gives nullopt with
// its reason dropped. The path comes back unchecked; loadLibrary examines it.
std::optional<std::string> publishedLibraryPath() {
    auto published = steam_files::activeProcessValue("steamclientdll64");
    if (!published) return std::nullopt;
    if (*published) return **published;
    const auto home = steam_files::home();
    if (!home) return std::nullopt;
    return *home + "/.steam/sdk64/steamclient.so";
}

std::expected<void, std::string> setEnvironment(const char* name, std::string_view value) {
    // The copy supplies the terminating NUL that a string_view may lack. A NUL inside the text is
    // refused, as setenv would silently store only the part before it.
    const std::string text(value);
    if (text.find('\0') != std::string::npos) return std::unexpected("invalid argument");
    if (::setenv(name, text.c_str(), 1) != 0) return std::unexpected(::strerror(errno));
    return {};
}

// On success the caller holds one reference to the library, which freeLibrary gives back.
std::expected<Library, std::string> loadLibrary(const std::string& path) {
    std::string resolved;
    if (auto problem = steam_files::unsafeLibrary(path, resolved)) return std::unexpected(*problem);
    // By the resolved absolute path, so that no search of the loader's takes
    // part; every symbol bound now, none of them visible to later loads.
    void* library = ::dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        return std::unexpected(std::string(reason ? reason : "dlopen failed"));
    }
    return library;
}

std::expected<CreateInterfaceFunction, std::string> findCreateInterface(Library library) {
    ::dlerror();
    // The dlerror call before this one clears any older error, so a reason read after a null
    // result belongs to this lookup. A symbol whose value is null leaves no reason, hence the
    // fallback text.
    void* address = ::dlsym(library, "CreateInterface");
    if (!address) {
        const char* reason = ::dlerror();
        return std::unexpected(std::string(reason ? reason : "the symbol is null"));
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    return reinterpret_cast<CreateInterfaceFunction>(address);
}

// Pointers obtained through findCreateInterface must not be used after this, since the library may
// be unmapped.
void freeLibrary(Library library) { ::dlclose(library); }

}  // namespace steam_platform
