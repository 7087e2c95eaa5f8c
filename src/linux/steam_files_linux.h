// The files through which the Steam client on Linux publishes itself, in
// the user's home: ~/.steam/registry.vdf (the text twin of the Windows
// registry key ActiveProcess), ~/.steam/steam.pid, ~/.steam/sdk64/.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace steam_files {

// The user's home folder: $HOME when it is an absolute path, else the
// password database's; nullopt when neither is.
std::optional<std::string> home();

// A file of at most `limit` bytes, read whole; why not ("does not exist",
// "is larger than ...", the system's reason).
std::expected<std::string, std::string> readSmallFile(const std::string& path, std::size_t limit);

// A value under ActiveProcess in ~/.steam/registry.vdf ("pid",
// "steamclientdll64"): the value; nullopt when the file or the value is not
// there; the reason when the file is there but not read ("registry.vdf line
// 3: ...").
std::expected<std::optional<std::string>, std::string> activeProcessValue(const char* name);

// Reads a process id as the client writes it: decimal digits, at most one
// line break after them, from 1 to 2^31 - 1.
std::optional<std::uint32_t> readProcessId(std::string_view text);

// Whether `pid` names a running process of this user.
bool isOwnRunningProcess(std::uint32_t pid);

// Why a library file is not to be loaded: not absolute, missing, a folder,
// or writable by another user (the file, its folder, or the file or folder
// that a symbolic link leads to); nullopt when it may be loaded. `resolved`
// then holds the path with every link followed, which is what is loaded.
std::optional<std::string> unsafeLibrary(const std::string& path, std::string& resolved);

}  // namespace steam_files
