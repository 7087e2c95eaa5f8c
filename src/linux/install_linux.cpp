#include "install_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "desktop_entry.h"
#include "install_linux.h"
#include "platform.h"
#include "xdg_linux.h"

namespace {

// A program is a few megabytes at most; reading more is a mistake.
constexpr std::size_t kMaxProgramBytes = 64 << 20;

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

Result<std::string> readProgram(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("open " + path + ": " + ::strerror(errno));
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || data.size() > kMaxProgramBytes) {
            const int code = n < 0 ? errno : EFBIG;
            ::close(fd);
            return fail("read " + path + ": " + ::strerror(code));
        }
        if (n == 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

// Runs update-desktop-database on the entry's folder where the tool is
// installed, without a shell; its outcome changes nothing (the default in
// mimeapps.list is what the desktop's handler lookup reads first).
void refreshDesktopDatabase(const std::string& folder) {
    gchar* tool = g_find_program_in_path("update-desktop-database");
    if (!tool) return;
    gchar* argv[] = {tool, const_cast<gchar*>("--quiet"), const_cast<gchar*>(folder.c_str()), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
    g_free(tool);
    // A cache that lists nothing is one the install left behind.
    const std::string cache = folder + "/mimeinfo.cache";
    if (gchar* text = nullptr; g_file_get_contents(cache.c_str(), &text, nullptr, nullptr)) {
        if (std::string_view(text) == "[MIME Cache]\n") ::unlink(cache.c_str());
        g_free(text);
    }
}

std::string gioMessage(GError* error) {
    std::string message = error && error->message ? error->message : "no reason given";
    if (error) g_error_free(error);
    return message;
}

// Takes branchlet.desktop out of the scheme's lists in mimeapps.list (the
// default and the added associations, where the install's GIO call put
// it), with GLib's own reader and writer of that file, and nothing else:
// another program's association for the scheme stays. GIO's own removal
// would leave a "Removed Associations" line behind, and its reset would
// drop the other programs' lines too. Written whole, through a temporary
// file (g_file_set_contents).
Status removeOurAssociations() {
    const auto config = xdg::configHome();
    if (!config) return {};
    const std::string path = *config + "/mimeapps.list";
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
        g_key_file_free(file);
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        const std::string message = gioMessage(error);
        if (missing) return {};
        return fail("read " + path + ": " + message);
    }
    bool changed = false;
    const std::string type(kSchemeType);
    for (const char* group : {"Default Applications", "Added Associations"}) {
        gsize count = 0;
        gchar** list = g_key_file_get_string_list(file, group, type.c_str(), &count, nullptr);
        if (!list) continue;
        std::vector<const gchar*> kept;
        for (gsize i = 0; i < count; ++i)
            if (std::string_view(list[i]) != kDesktopEntryName) kept.push_back(list[i]);
        if (kept.size() != count) {
            changed = true;
            if (kept.empty())
                g_key_file_remove_key(file, group, type.c_str(), nullptr);
            else
                g_key_file_set_string_list(file, group, type.c_str(), kept.data(), kept.size());
        }
        g_strfreev(list);
    }
    Status status;
    if (changed) {
        gchar* data = g_key_file_to_data(file, nullptr, nullptr);
        // Nothing but group headers left: the file the install's GIO call
        // created, which no reader tells from none.
        bool empty = true;
        for (gchar** line = g_strsplit(data, "\n", -1); empty && line; line = nullptr) {
            for (gchar** at = line; *at && empty; ++at) empty = **at == '\0' || **at == '[';
            g_strfreev(line);
        }
        g_free(data);
        if (empty) {
            if (::unlink(path.c_str()) != 0) status = fail("remove " + path + ": " + ::strerror(errno));
        } else if (!g_key_file_save_to_file(file, path.c_str(), &error)) {
            status = fail("write " + path + ": " + gioMessage(error));
        }
    }
    g_key_file_free(file);
    return status;
}

}  // namespace

std::string desktopEntryPath() { return xdg::dataHome().value_or("") + "/applications/" + std::string(kDesktopEntryName); }

Result<std::string> executablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return fail(std::string("readlink /proc/self/exe: ") + ::strerror(n < 0 ? errno : ENAMETOOLONG));
    return std::string(buffer, static_cast<std::size_t>(n));
}

Result<std::string> installTargetPath() {
    const auto data = xdg::dataHome();
    if (!data) return fail("neither XDG_DATA_HOME nor HOME is an absolute path");
    return *data + "/branchlet/branchlet";
}

bool sameFile(std::string_view a, std::string_view b) {
    struct stat first {}, second {};
    return ::stat(std::string(a).c_str(), &first) == 0 && ::stat(std::string(b).c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Result<std::string> installProtocol() {
    auto running = executablePath();
    if (!running) return std::unexpected(running.error());
    auto target = installTargetPath();
    if (!target) return std::unexpected(target.error());
    // Refused before anything is written.
    auto entry = desktopEntry(*target);
    if (!entry) return std::unexpected(entry.error());

    if (!sameFile(*running, *target)) {
        auto program = readProgram(*running);
        if (!program) return std::unexpected(program.error());
        if (auto made = xdg::makeFolders(folderOf(*target)); !made) return std::unexpected(made.error());
        if (auto copied = xdg::writeFileAtomically(*target, *program, 0755); !copied) return std::unexpected(copied.error());
    }
    const std::string entryPath = desktopEntryPath();
    if (auto made = xdg::makeFolders(folderOf(entryPath)); !made) return std::unexpected(made.error());
    if (auto written = xdg::writeFileAtomically(entryPath, *entry, 0644); !written) return std::unexpected(written.error());

    // GIO reads the entry by its file, not through its cache of the menu.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entryPath.c_str());
    if (!info) return fail("GIO cannot read " + entryPath);
    GError* error = nullptr;
    const bool set = g_app_info_set_as_default_for_type(G_APP_INFO(info), std::string(kSchemeType).c_str(), &error);
    g_object_unref(info);
    if (!set) return fail("setting the default handler of " + std::string(kSchemeType) + ": " + gioMessage(error));
    refreshDesktopDatabase(folderOf(entryPath));
    return *target;
}

Status uninstallProtocol() {
    const std::string entryPath = desktopEntryPath();
    if (auto removed = removeOurAssociations(); !removed) return removed;
    if (::unlink(entryPath.c_str()) != 0 && errno != ENOENT)
        return fail("remove " + entryPath + ": " + ::strerror(errno));
    refreshDesktopDatabase(folderOf(entryPath));
    // The copy goes too, and its folder once empty: Linux lets a running
    // program's file be removed, and nothing of the install stays behind.
    if (auto target = installTargetPath()) {
        if (::unlink(target->c_str()) != 0 && errno != ENOENT) return fail("remove " + *target + ": " + ::strerror(errno));
        ::rmdir(folderOf(*target).c_str());
    }
    return {};
}

bool isProtocolInstalled() {
    GAppInfo* handler = g_app_info_get_default_for_type(std::string(kSchemeType).c_str(), FALSE);
    if (!handler) return false;
    const char* id = g_app_info_get_id(handler);
    const bool ours = id && std::string_view(id) == kDesktopEntryName;
    g_object_unref(handler);
    return ours;
}
