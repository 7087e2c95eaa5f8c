/*
 * Finds the user's data and configuration folders, creates folder chains and replaces files
 * through a temporary neighbour. Both lookups share one rule, an absolute variable first and then
 * a path under the home folder. Failures of the folder and file operations carry the operation,
 * the path and the system's reason.
 */
#include "xdg_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "steam_files_linux.h"

namespace xdg {

namespace {

std::optional<std::string> baseDirectory(const char* variable, const char* fallback) {
    if (const char* value = ::getenv(variable); value && value[0] == '/') return std::string(value);
    const auto home = steam_files::home();
    if (!home) return std::nullopt;
    return *home + fallback;
}

// The code is a parameter because later cleanup calls may overwrite errno.
std::unexpected<Error> failure(const char* op, const std::string& path, int code) {
    return fail(std::string(op) + " " + path + ": " + ::strerror(code));
}

}  // namespace

void ignoreInvalidBaseDirectories() {
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const char* value = ::getenv(variable);
        if (value && value[0] != '/') ::unsetenv(variable);
    }
}

std::optional<std::string> dataHome() { return baseDirectory("XDG_DATA_HOME", "/.local/share"); }
std::optional<std::string> configHome() { return baseDirectory("XDG_CONFIG_HOME", "/.config"); }

Status makeFolders(const std::string& path) {
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b" when no slash
    // is left.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failure("mkdir", part, errno);
        if (at == std::string::npos) break;
    }
    struct stat info {};
    // EEXIST also covers a plain file of that name, so the finished path must prove to be a
    // folder.
    if (::stat(path.c_str(), &info) != 0) return failure("mkdir", path, errno);
    if (!S_ISDIR(info.st_mode)) return failure("mkdir", path, ENOTDIR);
    return {};
}

Status writeFileAtomically(const std::string& path, std::string_view data, unsigned mode) {
    const std::string temporary = path + ".tmp";
    // O_EXCL after removing a stale one: a link planted under the
    // temporary name is not followed.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return failure("open", temporary, errno);
    const char* op = nullptr;
    int code = 0;
    // A write may take only part of the data, so the loop continues with the rest; the first
    // failure sets op, which skips the later steps up to the rename.
    for (std::string_view left = data; !left.empty() && !op;) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) op = "write", code = n < 0 ? errno : EIO;
        else left.remove_prefix(static_cast<std::size_t>(n));
    }
    // The umask may have removed bits from the mode given to open; this sets it exactly.
    if (!op && ::fchmod(fd, mode) != 0) op = "chmod", code = errno;
    // Flushed before the rename, so that the new name does not reach the disk ahead of its data.
    if (!op && ::fsync(fd) != 0) op = "write", code = errno;
    if (::close(fd) != 0 && !op) op = "close", code = errno;
    if (!op && ::rename(temporary.c_str(), path.c_str()) != 0) op = "rename", code = errno;
    if (!op) return {};
    ::unlink(temporary.c_str());
    // Only a rename failure names the destination; the others name the temporary file.
    return failure(op, std::string(op) == "rename" ? path : temporary, code);
}

}  // namespace xdg
