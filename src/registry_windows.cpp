#include "registry_windows.h"

#include <windows.h>

#include <vector>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "unicode.h"
#include "wide_windows.h"

namespace {

std::string code(LSTATUS r) { return std::to_string(static_cast<unsigned long>(r)); }

// "op path: message", the message being the system's text for `error`;
// callers read GetLastError before any handle is closed.
std::unexpected<Error> fileError(std::string_view op, std::string_view path, DWORD error) {
    return fail(std::string(op) + " " + std::string(path) + ": " + systemMessage(error));
}

// Opens HKCU\subkey for reading; the subkey is converted before the open.
Result<UniqueKey> openForRead(std::string_view subkey) {
    auto wsub = toUtf16(subkey);
    if (!wsub) return fail("invalid argument");
    HKEY key = nullptr;
    const LSTATUS r = lazy::RegOpenKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return fail("RegOpenKeyExW(" + std::string(subkey) + ") failed: " + code(r));
    return UniqueKey(key);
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

}  // namespace

std::string systemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return "Windows error " + std::to_string(error);
    std::string message = narrow(buffer, length);
    ::LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags) {
    const auto wtitle = toUtf16(title);
    const auto wtext = toUtf16(text);
    return lazy::MessageBoxW(nullptr, wtext ? wide(*wtext) : nullptr, wtitle ? wide(*wtitle) : nullptr,
                             flags | MB_SETFOREGROUND);
}

Status openShellURI(std::string_view link) {
    const auto wlink = toUtf16(link);
    HINSTANCE result =
        lazy::ShellExecuteW(nullptr, L"open", wlink ? wide(*wlink) : nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a pseudo-instance: any value above 32 means success.
    const auto value = reinterpret_cast<std::uintptr_t>(result);
    if (value > 32) return {};
    return fail("ShellExecuteW failed with code " + std::to_string(value));
}

Result<std::string> readRegString(std::string_view subkey, std::string_view valueName) {
    auto key = openForRead(subkey);
    if (!key) return std::unexpected(key.error());
    // The empty name asks for the default value through an empty string.
    const auto wname = toUtf16(valueName);
    if (!wname) return fail("invalid argument");

    DWORD type = 0, size = 0;
    LSTATUS r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS || size == 0)
        return fail("RegQueryValueExW(" + std::string(valueName) + ") failed: " + code(r));

    // One unit more than the data needs, zero-filled, so the text always
    // ends in a NUL even when the stored data lacks one.
    std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
    r = lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (r != ERROR_SUCCESS) return fail("RegQueryValueExW(" + std::string(valueName) + ") read failed: " + code(r));

    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0') ++length;
    return narrow(buffer.data(), length);
}

Result<std::uint32_t> readRegDWORD(std::string_view subkey, std::string_view valueName) {
    auto key = openForRead(subkey);
    if (!key) return std::unexpected(key.error());
    const auto wname = toUtf16(valueName);
    if (!wname) return fail("invalid argument");

    DWORD type = 0, data = 0, size = sizeof data;
    const LSTATUS r =
        lazy::RegQueryValueExW(key->get(), wide(*wname), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (r != ERROR_SUCCESS || type != REG_DWORD)
        return fail("RegQueryValueExW(" + std::string(valueName) + ") failed: " + code(r));
    return static_cast<std::uint32_t>(data);
}

Status writeRegString(std::string_view subkey, std::string_view valueName, std::string_view value) {
    const auto wsub = toUtf16(subkey);
    if (!wsub) return fail("invalid argument");
    HKEY raw = nullptr;
    const LSTATUS created = lazy::RegCreateKeyExW(HKEY_CURRENT_USER, wide(*wsub), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  KEY_WRITE, nullptr, &raw, nullptr);
    if (created != ERROR_SUCCESS) return fail("RegCreateKeyExW(" + std::string(subkey) + ") failed: " + code(created));
    UniqueKey key(raw);

    std::optional<std::u16string> wname;
    if (!valueName.empty()) {
        wname = toUtf16(valueName);
        if (!wname) return fail("invalid argument");
    }
    const auto wvalue = toUtf16(value);
    if (!wvalue) return fail("invalid argument");

    // REG_SZ data includes its terminating NUL: 2 bytes per unit, NUL included.
    const DWORD bytes = static_cast<DWORD>((wvalue->size() + 1) * sizeof(wchar_t));
    const LSTATUS r = lazy::RegSetValueExW(key.get(), wname ? wide(*wname) : nullptr, 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(wvalue->c_str()), bytes);
    if (r != ERROR_SUCCESS) return fail("RegSetValueExW(" + std::string(valueName) + ") failed: " + code(r));
    return {};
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
    return cleanWindowsPath(narrow(buffer.data(), n) + "\\Branchlet\\Branchlet.exe");
}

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

    // Removes the unfinished temporary file; both results are ignored.
    auto discard = [&] {
        out.reset();
        ::DeleteFileW(wide(*wtemporary));
    };

    std::vector<char> chunk(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            const DWORD error = ::GetLastError();
            discard();
            return fileError("read", source, error);
        }
        if (got == 0) break;
        DWORD put = 0;
        const BOOL wrote = ::WriteFile(out.get(), chunk.data(), got, &put, nullptr);
        if (!wrote || put != got) {
            // A short write without a failure has no error code of its own.
            const DWORD error = wrote ? ERROR_WRITE_FAULT : ::GetLastError();
            discard();
            return fileError("write", temporary, error);
        }
    }
    // The bytes reach the disk before the rename makes them the program,
    // so a crash can never leave a renamed but empty Branchlet.exe.
    if (!::FlushFileBuffers(out.get())) {
        const DWORD error = ::GetLastError();
        discard();
        return fileError("write", temporary, error);
    }
    if (!::CloseHandle(out.release())) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(wide(*wtemporary));
        return fileError("close", temporary, error);
    }
    in.reset();

    if (!::MoveFileExW(wide(*wtemporary), wide(*wdestination), MOVEFILE_REPLACE_EXISTING))
        return fileError("rename", temporary + " " + destination, ::GetLastError());
    return {};
}

Result<std::string> installProtocol() {
    auto running = executablePath();
    if (!running) return std::unexpected(running.error());
    auto target = installTargetPath();
    if (!target) return std::unexpected(target.error());

    if (!sameWindowsPath(*running, *target)) {
        if (auto copied = copyFile(*running, *target); !copied)
            return fail("failed to copy Branchlet.exe to " + *target + ": " + copied.error().message);
    }

    const std::string icon = "\"" + *target + "\",0";
    const std::string command = "\"" + *target + "\" \"%1\"";
    const std::string_view values[][3] = {
        {kSchemeKey, "", "URL:Branchlet Protocol"},
        {kSchemeKey, "URL Protocol", ""},
        {kIconKey, "", icon},
        {kCommandKey, "", command},
    };
    for (const auto& [key, name, data] : values) {
        if (auto written = writeRegString(key, name, data); !written) return std::unexpected(written.error());
    }
    return *target;
}

Status uninstallProtocol() {
    const LSTATUS r = lazy::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\branchlet");
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) return {};
    return fail("RegDeleteTreeW failed: " + code(r));
}

bool isProtocolInstalled() {
    auto command = readRegString(kCommandKey, "");
    return command && unicode::toLower(*command).find("branchlet.exe") != std::string::npos;
}
