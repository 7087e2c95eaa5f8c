#include "install_windows.h"

#include <windows.h>

#include <vector>

#include "handle_windows.h"
#include "install_paths.h"
#include "lazy_windows.h"
#include "registry_windows.h"
#include "system_message_windows.h"
#include "text.h"
#include "unicode.h"
#include "version.h"
#include "wide_windows.h"

namespace {

// "op path: message", the message being the system's text for `error`;
// callers read GetLastError before any handle is closed.
std::unexpected<Error> fileError(std::string_view op, std::string_view path, DWORD error) {
    return fail(std::string(op) + " " + std::string(path) + ": " + systemMessage(error));
}

bool isDirectory(const std::u16string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `dir` and every missing folder above it; an existing folder is fine.
Status makeDirectories(const std::string& dir) {
    auto wdir = toUtf16(dir);
    if (!wdir) return fail("mkdir " + dir + ": invalid argument");
    const DWORD attributes = ::GetFileAttributesW(wide(*wdir));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return fileError("mkdir", dir, ERROR_DIRECTORY);
    }
    const std::size_t slash = dir.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = dir.substr(0, slash);
        // Stop at a drive ("C:") or a share root; those exist or cannot be made.
        if (!(parent.size() == 2 && parent[1] == ':') && !parent.ends_with('\\')) {
            if (auto made = makeDirectories(parent); !made) return made;
        }
    }
    if (!::CreateDirectoryW(wide(*wdir), nullptr)) {
        const DWORD error = ::GetLastError();
        if (!isDirectory(*wdir)) return fileError("mkdir", dir, error);
    }
    return {};
}

struct FileIdentity {
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The volume serial number and file index: together they name one file,
// whatever path (short 8.3 names, another spelling, a hard link) leads there.
std::optional<FileIdentity> fileIdentity(std::string_view path) {
    const auto wpath = toUtf16(path);
    if (!wpath) return std::nullopt;
    // No access rights: only the attributes are read, which works for a
    // running program too.
    UniqueFile file(::CreateFileW(wide(*wpath), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// RegDeleteTreeW on a key under HKEY_CURRENT_USER; an absent key is success.
Status deleteKeyTree(std::string_view subkey) {
    const auto wsubkey = toUtf16(subkey);
    if (!wsubkey) return fail("invalid argument");
    const LSTATUS r = lazy::RegDeleteTreeW(HKEY_CURRENT_USER, wide(*wsubkey));
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) return {};
    return fail("RegDeleteTreeW failed: " + std::to_string(static_cast<unsigned long>(r)));
}

}  // namespace

bool sameFile(std::string_view a, std::string_view b) {
    const auto x = fileIdentity(a);
    return x && x == fileIdentity(b);
}

Result<std::string> executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return fail("GetModuleFileNameW failed: " + systemMessage(::GetLastError()));
        // A result that fills the buffer may be truncated: try a larger one.
        if (n < buffer.size()) return narrow(buffer.data(), n);
        if (buffer.size() >= 0x10000) return fail("GetModuleFileNameW failed: " + systemMessage(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::string> installTargetPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > buffer.size()) {
        // The first call reported the size it needs, terminating NUL included.
        buffer.resize(n);
        n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n >= buffer.size()) n = 0;
    }
    if (n == 0) return fail("LOCALAPPDATA environment variable is not set");
    const std::string folder = narrow(buffer.data(), n);
    // Relative, an install would register a command whose meaning depends
    // on where the handler happens to start.
    if (!isAbsoluteWindowsPath(folder))
        return fail("LOCALAPPDATA environment variable is not an absolute path: " + quoteWithin(folder));
    if (endsInBlankOrDot(cleanWindowsPath(folder)))
        return fail("LOCALAPPDATA environment variable ends in a blank or a dot, which Windows does not keep at the end "
                    "of a folder's name: " + quoteWithin(folder));
    return cleanWindowsPath(folder + "\\Branchlet\\Branchlet.exe");
}

namespace {

// Copies what is left of `in` to `out`, naming the file that failed.
Status copyContents(HANDLE in, HANDLE out, std::string_view source, std::string_view temporary) {
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            return fileError("read", source, ::GetLastError());
        if (got == 0) return {};
        DWORD put = 0;
        const BOOL wrote = ::WriteFile(out, chunk.data(), got, &put, nullptr);
        // A short write without a failure has no error code of its own.
        if (!wrote || put != got) return fileError("write", temporary, wrote ? ERROR_WRITE_FAULT : ::GetLastError());
    }
}

}  // namespace

Status copyFile(std::string_view sourcePath, std::string_view destinationPath) {
    const std::string source(sourcePath), destination(destinationPath), temporary = destination + ".tmp";
    const auto wsource = toUtf16(source), wdestination = toUtf16(destination), wtemporary = toUtf16(temporary);
    if (!wsource) return fail("open " + source + ": invalid argument");
    if (!wdestination || !wtemporary) return fail("open " + temporary + ": invalid argument");

    if (const std::size_t slash = destination.find_last_of("\\/"); slash != std::string::npos && slash > 0) {
        if (auto made = makeDirectories(destination.substr(0, slash)); !made) return made;
    }

    UniqueFile in(::CreateFileW(wide(*wsource), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return fileError("open", source, ::GetLastError());

    UniqueFile out(::CreateFileW(wide(*wtemporary), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return fileError("open", temporary, ::GetLastError());
    // An unfinished temporary file is removed on the way out, once closed
    // (it is not shared for deletion); both results are ignored. A return
    // builds its error, GetLastError included, before the guard runs.
    ScopeGuard discard([&] {
        out.reset();
        ::DeleteFileW(wide(*wtemporary));
    });

    if (auto copied = copyContents(in.get(), out.get(), source, temporary); !copied) return copied;
    // The bytes reach the disk before the rename makes them the program,
    // so a crash can never leave a renamed but empty Branchlet.exe.
    if (!::FlushFileBuffers(out.get())) return fileError("write", temporary, ::GetLastError());
    if (!::CloseHandle(out.release())) return fileError("close", temporary, ::GetLastError());
    discard.dismiss();
    in.reset();

    if (!::MoveFileExW(wide(*wtemporary), wide(*wdestination), MOVEFILE_REPLACE_EXISTING))
        return fileError("rename", temporary + " " + destination, ::GetLastError());
    return {};
}

namespace {

// The program installed at `target` as its keys name it: `quoted`, its
// path in quotes, as a command names it; `icon`, its first icon.
struct InstalledProgram {
    const std::string& target;
    const std::string& quoted;
    const std::string& icon;
};

Status registerScheme(InstalledProgram program) {
    const std::string command = program.quoted + " \"%1\"";
    // The scheme's key is cleared first, as the two of the uninstall entry
    // are: a verb, a DelegateExecute or ddeexec left in it by another
    // program would route links elsewhere.
    static_cast<void>(deleteKeyTree(kSchemeKey));
    const std::string_view scheme[][3] = {
        {kSchemeKey, "", "URL:Branchlet Protocol"},
        {kSchemeKey, "URL Protocol", ""},
        {kIconKey, "", program.icon},
        {kCommandKey, "", command},
    };
    for (const auto& [key, name, data] : scheme) {
        if (auto written = writeRegString(key, name, data); !written) return written;
    }
    return {};
}

// The file's size in KiB, rounded up; 0 when it cannot be read.
std::uint32_t sizeInKiB(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA file{};
    const auto wpath = toUtf16(path);
    const std::uint64_t bytes = wpath && ::GetFileAttributesExW(wide(*wpath), GetFileExInfoStandard, &file)
                                    ? (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow
                                    : 0;
    return static_cast<std::uint32_t>((bytes + 1023) / 1024);
}

// The name browsers and Settings show, and the Settings entry.
Status registerUninstallEntry(InstalledProgram program) {
    // Both keys are cleared first, so that what an older or foreign program
    // left in them (a value of another type, a QuietUninstallString,
    // SystemComponent) goes; a key that cannot be cleared is written over
    // all the same.
    static_cast<void>(deleteKeyTree(kFriendlyNameKey));
    static_cast<void>(deleteKeyTree(kUninstallKey));
    const std::string folder = program.target.substr(0, program.target.find_last_of('\\'));
    const std::string uninstall = program.quoted + " --uninstall";
    const std::string_view texts[][3] = {
        {kFriendlyNameKey, "FriendlyAppName", "Branchlet"},
        {kUninstallKey, "DisplayName", "Branchlet"},
        {kUninstallKey, "DisplayVersion", BRANCHLET_VERSION_TEXT},
        {kUninstallKey, "Publisher", BRANCHLET_PUBLISHER},
        {kUninstallKey, "DisplayIcon", program.icon},
        {kUninstallKey, "InstallLocation", folder},
        {kUninstallKey, "UninstallString", uninstall},
    };
    for (const auto& [key, name, data] : texts) {
        if (auto written = writeRegString(key, name, data); !written) return written;
    }
    // Settings shows the size only when the entry states it, in KiB.
    const std::pair<std::string_view, std::uint32_t> numbers[] = {
        {"NoModify", 1},
        {"NoRepair", 1},
        {"EstimatedSize", sizeInKiB(program.target)},
    };
    for (const auto& [name, value] : numbers) {
        if (auto written = writeRegDWORD(kUninstallKey, name, value); !written) return written;
    }
    return {};
}

}  // namespace

Result<std::string> installProtocol() {
    auto running = executablePath();
    if (!running) return std::unexpected(running.error());
    auto target = installTargetPath();
    if (!target) return std::unexpected(target.error());
    // The shell expands %1, %L, %* and the like anywhere in the command it
    // runs for a link, the program's path included.
    for (const char c : *target)
        if (c == '%')
            return fail("the install path holds a '%', which the shell would take for a placeholder in the command for "
                        "links; set LOCALAPPDATA to a folder without '%'");
    // Copied and registered there, it would never start from a click.
    if (const std::string problem = programPathProblem(*target); !problem.empty())
        return fail("the install path " + quoteWithin(*target) + " " + problem +
                    "; set LOCALAPPDATA to a folder with a shorter path");

    if (!sameFile(*running, *target)) {
        if (auto copied = copyFile(*running, *target); !copied)
            return fail("failed to copy Branchlet.exe to " + *target + ": " + copied.error().message);
    }

    const std::string quoted = "\"" + *target + "\"";
    const std::string icon = quoted + ",0";
    const InstalledProgram program{*target, quoted, icon};
    if (auto registered = registerScheme(program); !registered) return std::unexpected(std::move(registered).error());
    if (auto listed = registerUninstallEntry(program); !listed) return std::unexpected(std::move(listed).error());
    return *target;
}

Status uninstallProtocol() {
    // The scheme first and the Settings entry last: when a step fails, what
    // is left can still be removed from Settings.
    for (std::string_view key : {kSchemeKey, kFriendlyNameKey, kUninstallKey}) {
        if (auto removed = deleteKeyTree(key); !removed) return removed;
    }
    return {};
}

bool isProtocolInstalled() {
    auto command = readRegString(kCommandKey, "");
    return command && unicode::toLower(*command).find("branchlet.exe") != std::string::npos;
}
