#include "steam_files_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vdf.h"

namespace steam_files {

namespace {

std::string systemReason(int code) { return ::strerror(code); }

// The user's private group (Debian's and Ubuntu's user private groups,
// whose umask leaves files group-writable): named as the user, and no
// other user is listed in it.
bool privateGroup(gid_t gid) {
    const passwd* user = ::getpwuid(::getuid());
    if (!user || user->pw_gid != gid || !user->pw_name) return false;
    const std::string name = user->pw_name;
    const group* entry = ::getgrgid(gid);
    if (!entry || !entry->gr_name || name != entry->gr_name) return false;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (name != *member) return false;
    return true;
}

// Another user could replace a file or folder that they own, that everyone
// may write (a sticky folder too: they could still plant a new name in
// it), or that a group with other members may write. Root's own are
// trusted, as the system's are.
std::optional<std::string> writableByOthers(const std::string& path, const char* what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::string(what) + " " + path + ": " + systemReason(errno);
    if (info.st_uid != ::getuid() && info.st_uid != 0) return std::string(what) + " " + path + " belongs to another user";
    if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !privateGroup(info.st_gid)))
        return std::string(what) + " " + path + " is writable by other users";
    return std::nullopt;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> home() {
    if (const char* value = ::getenv("HOME"); value && value[0] == '/') return std::string(value);
    const passwd* entry = ::getpwuid(::getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/') return std::string(entry->pw_dir);
    return std::nullopt;
}

std::expected<std::string, std::string> readSmallFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(errno == ENOENT ? std::string("does not exist") : systemReason(errno));
    std::string data;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return std::unexpected(systemReason(code));
        }
        if (n == 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
        // Read no further than the limit: a huge file, or a FIFO or a
        // device that never ends, costs one chunk more at most.
        if (data.size() > limit) {
            ::close(fd);
            return std::unexpected("is larger than " + std::to_string(limit) + " bytes");
        }
    }
    ::close(fd);
    return data;
}

std::expected<std::optional<std::string>, std::string> activeProcessValue(const char* name) {
    const auto folder = home();
    if (!folder) return std::optional<std::string>();
    auto text = readSmallFile(*folder + "/.steam/registry.vdf", vdf::kMaxBytes);
    if (!text) {
        if (text.error() == "does not exist") return std::optional<std::string>();
        return std::unexpected("~/.steam/registry.vdf " + text.error());
    }
    auto values = vdf::parse(*text);
    if (!values) return std::unexpected("~/.steam/registry.vdf " + values.error().message);
    const auto found = values->find(std::string("registry/hkcu/software/valve/steam/activeprocess/") + name);
    if (found == values->end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
}

std::optional<std::uint32_t> readProcessId(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool isOwnRunningProcess(std::uint32_t pid) {
    if (pid == 0 || pid > 0x7FFFFFFF) return false;
    // The process folder belongs to the process's user; a zombie has ended.
    struct stat info {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return false;
    auto status = readSmallFile(folder + "/stat", 4096);
    if (!status) return false;
    const std::size_t close = status->rfind(')');
    return close != std::string::npos && close + 2 < status->size() && (*status)[close + 2] != 'Z' &&
           (*status)[close + 2] != 'X';
}

std::optional<std::string> unsafeLibrary(const std::string& path, std::string& resolved) {
    if (path.empty() || path[0] != '/') return "is not an absolute path";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "does not exist" : systemReason(errno);
    if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return systemReason(errno);
    resolved = real;
    ::free(real);
    // The folder the path names may be replaced as well as the file it
    // leads to: both are checked, and the resolved file's own folder.
    for (const auto& [file, what] : {std::pair{folderOf(path), "its folder"}, std::pair{resolved, "the file"},
                                     std::pair{folderOf(resolved), "the file's folder"}})
        if (auto problem = writableByOthers(file, what)) return "is refused: " + *problem;
    return std::nullopt;
}

}  // namespace steam_files
