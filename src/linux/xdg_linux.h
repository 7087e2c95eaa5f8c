// The user's XDG base directories, and files written whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace xdg {

// Unsets XDG_DATA_HOME and XDG_CONFIG_HOME when they are empty or not
// absolute paths: freedesktop.org's base-directory rules say such a value
// is to be ignored, and GIO and every program started later then agree
// with this one. Called before anything reads them.
void ignoreInvalidBaseDirectories();

// $XDG_DATA_HOME, else ~/.local/share; $XDG_CONFIG_HOME, else ~/.config;
// nullopt without an absolute home folder.
std::optional<std::string> dataHome();
std::optional<std::string> configHome();

// Creates `path` and its missing parents (mode 0700, as freedesktop.org's
// base-directory rules ask of the base directories); the error is
// "mkdir <path>: <reason>".
[[nodiscard]] Status makeFolders(const std::string& path);

// Writes `data` to "<path>.tmp" (mode `mode`), flushes it to the disk and
// renames it over `path`, so `path` is only ever replaced whole; the
// temporary file is removed on failure. Errors read "op path: reason".
[[nodiscard]] Status writeFileAtomically(const std::string& path, std::string_view data, unsigned mode);

}  // namespace xdg
