// Where the running Steam client publishes itself, and the loader of its
// client library: the seam between the portable Steam session and each
// platform. Declared here, defined once per platform layer
// (steam_platform_windows.cpp, steam_platform_linux.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace steam_platform {

// The library's file name as messages name it.
extern const std::string_view kLibraryName;
// The message when the client publishes no library path.
extern const std::string_view kLibraryNotFound;

// Steam's process id as the running client publishes it, or why there is
// none (the end of a sentence about the id, such as "is missing"). On
// Linux an id that names no live process of this user is refused here; on
// Windows the number is passed on as read, 0 included. The session, the
// launch, --check and the foreground hand-over read it only through this.
[[nodiscard]] std::expected<std::uint32_t, std::string> steamProcessId();

// Nothing, or the one finished sentence saying why the Steam client found
// cannot be attached to by this program (a Linux Steam in a Flatpak).
[[nodiscard]] Status supportedClient();

// The library path exactly as published, or nothing when there is none.
[[nodiscard]] std::optional<std::string> publishedLibraryPath();

// Sets a process environment variable; the error is the system's text.
[[nodiscard]] std::expected<void, std::string> setEnvironment(const char* name, std::string_view value);

// A loaded library; nullptr is none.
using Library = void*;
using CreateInterfaceFunction = std::uintptr_t (*)(const char* version, std::int32_t* returnCode);

// Loads the library at `path`, which must be absolute, with the platform's
// rules for its own dependencies; the error is the system's text.
[[nodiscard]] std::expected<Library, std::string> loadLibrary(const std::string& path);
// The library's CreateInterface export; the error is the system's text.
[[nodiscard]] std::expected<CreateInterfaceFunction, std::string> findCreateInterface(Library library);
// The result is ignored.
void freeLibrary(Library library);

}  // namespace steam_platform
