#include "check_windows.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "console_windows.h"
#include "foreground_windows.h"
#include "handle_windows.h"
#include "install_paths.h"
#include "install_windows.h"
#include "lazy_windows.h"
#include "registry_windows.h"
#include "steam_session.h"
#include "system_message_windows.h"
#include "unicode.h"
#include "version.h"
#include "wide_windows.h"

namespace {

bool g_passed = true;

// One line of the report. The format's first character is its mark: '+'
// passed, '-' failed, '~' not checked; each '@' takes the next of
// `details`, and a '*' is the advice to register again. A run of blanks
// and control characters (a hostile value's, a message's line breaks)
// becomes one blank, so that every check stays on its line and no escape
// sequence reaches the console.
void say(const char* format, std::initializer_list<std::string_view> details = {}) {
    std::string line = *format == '+' ? "OK    " : *format == '-' ? "FAIL  " : "SKIP  ";
    g_passed = g_passed && *format == '+';
    const std::string_view* detail = details.begin();
    for (const char* c = format + 1; *c; ++c) {
        const std::string_view piece = *c == '@'   ? *detail++
                                       : *c == '*' ? " Run Branchlet.exe --install to register it again."
                                                   : std::string_view(c, 1);
        for (unsigned char b : piece)
            if (b > 0x20 && b != 0x7F) line += static_cast<char>(b);
            else if (!line.ends_with(' ')) line += ' ';
    }
    writeStdout(line + '\n');
}

// The reasons a value is not usable; compared by address where a check
// answers one of them in its own words.
constexpr const char* kMissing = "is missing";
constexpr const char* kNoProcess = "names no running process";

// Where the running Steam client publishes its library path.
constexpr std::string_view kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";

// More than any path or command Branchlet writes (a command line holds at
// most 32,767 characters): a larger value is not read at all.
constexpr DWORD kMaxValueBytes = 0x10000;

// Reads one value under HKEY_CURRENT_USER: its type and its bytes. Returns
// why it is not usable (the end of a sentence about the value), or nullptr.
const char* readValue(std::string_view subkey, const wchar_t* name, DWORD& type, std::string& data) {
    UniqueKey key;
    if (const LSTATUS opened =
            lazy::RegOpenKeyExW(HKEY_CURRENT_USER, wide(toUtf16(subkey).value_or(u"")), 0, KEY_QUERY_VALUE, key.put()))
        return opened == ERROR_FILE_NOT_FOUND ? kMissing : "cannot be read";
    DWORD size = kMaxValueBytes;
    data.resize(size);
    const LSTATUS r = lazy::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    if (r == ERROR_FILE_NOT_FOUND) return kMissing;
    if (r == ERROR_MORE_DATA) return "is far longer than Branchlet writes it";
    return r == ERROR_SUCCESS ? nullptr : "cannot be read";
}

// A REG_SZ value's text, up to its first NUL; or why there is none.
const char* readText(std::string_view subkey, const wchar_t* name, std::string& text) {
    DWORD type = 0;
    if (const char* problem = readValue(subkey, name, type, text)) return problem;
    if (type != REG_SZ) return "is not a REG_SZ value";
    text = fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2));
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return unicode::trimSpace(text).empty() ? "is blank" : nullptr;
}

// Why `path` is not an existing file, or nullptr.
const char* notAFile(const std::string& path) {
    if (!isAbsoluteWindowsPath(path)) return "is not an absolute path";
    const DWORD attributes = ::GetFileAttributesW(wide(toUtf16(path).value_or(u"")));
    if (attributes == INVALID_FILE_ATTRIBUTES) return "does not exist (moved or deleted?)";
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? "is a folder, not a file" : nullptr;
}

// The text that follows `key` (its NUL included) in a VERSIONINFO block
// (converted to UTF-8 whole), after the zero padding that aligns a
// String's value.
std::string versionValue(const std::string& block, const char* key, std::size_t length) {
    for (std::size_t at = 0; at + length < block.size(); ++at) {
        if (std::memcmp(block.data() + at, key, length) != 0) continue;
        for (at += length; at < block.size() && block[at] == 0;) ++at;
        return block.substr(at, block.find('\0', at) - at);
    }
    return {};
}

// "<ProductName> <ProductVersion>" from the file's VERSIONINFO, read as
// data without running anything; " " when it has none.
std::string productOf(const std::string& path) {
    std::string product = " ";
    const UniqueModule module(lazy::LoadLibraryExW(wide(toUtf16(path).value_or(u"")), nullptr,
                                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return product;
    HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    if (const void* data = found ? ::LockResource(::LoadResource(module.get(), found)) : nullptr) {
        const std::string block = fromUtf16(
            std::u16string_view(static_cast<const char16_t*>(data), ::SizeofResource(module.get(), found) / 2));
        product = versionValue(block, "ProductName", 12) + product + versionValue(block, "ProductVersion", 15);
    }
    return product;
}

// The scheme, its program, and whether that is this one: three lines.
void checkRegistration() {
    std::string command;
    const char* problem = readText(kCommandKey, L"", command);
    // As Branchlet writes it: "<program>" "%1".
    const std::size_t close = command.find('"', 1);
    bool registered = false;
    if (problem == kMissing)
        say("-branchlet:// is not registered for this user. Run Branchlet.exe once to install it.");
    else if (problem)
        say("-the command of branchlet:// @.*", {problem});
    else if (command[0] != '"' || close == std::string::npos || std::string_view(command).substr(close + 1) != " \"%1\"")
        say("-the command of branchlet:// is not \"<program>\" \"%1\": @.*", {command});
    else
        registered = true;
    if (!registered) {
        for (int i = 0; i < 2; ++i) say("~the registered program: not checked without a registration");
        return;
    }
    say("+branchlet:// is registered for this user: @", {command});

    const std::string program = command.substr(1, close - 1);
    if ((problem = notAFile(program))) {
        say("-the registered program @ @. Run Branchlet.exe --install where it is now.", {program, problem});
        return say("~the registered program: not checked without the file");
    }
    say("+the registered program exists: @", {program});

    const std::string product = productOf(program);
    if (sameFile(executablePath().value_or(""), program))
        say("+the registered program is this program");
    else if (product == "Branchlet " BRANCHLET_VERSION_TEXT)
        say("+the registered program is another copy of Branchlet " BRANCHLET_VERSION_TEXT);
    else if (product.starts_with("Branchlet "))
        say("-the registered program is @, this one " BRANCHLET_VERSION_TEXT ". Run the one you want with --install.",
            {product});
    else
        say("-the registered program is not Branchlet. Run this Branchlet.exe with --install.");
}

// The name browsers show, and the entry in Settings > Apps.
void checkEntries() {
    std::string text;
    const char* problem = readText(kFriendlyNameKey, L"FriendlyAppName", text);
    if (!problem && text != "Branchlet") problem = "is not Branchlet";
    if (problem)
        say("-the name browsers show (FriendlyAppName) @.*", {problem});
    else
        say("+browsers name the handler Branchlet");

    for (const wchar_t* name : {L"DisplayName", L"UninstallString"})
        if ((problem = readText(kUninstallKey, name, text)))
            return say("-the Settings > Apps entry's @ @.*", {narrow(name), problem});
    say("+Settings > Apps lists Branchlet");
}

// Steam running, its library loading, its interfaces answering.
void checkSteam() {
    auto read = steam_platform::steamProcessId();
    const char* problem = read ? nullptr : read.error().c_str();
    const DWORD pid = read.value_or(0);
    const std::string number = std::to_string(static_cast<unsigned>(pid));
    bool usable = isRunningProcess(pid);
    if (!problem && !usable) problem = kNoProcess;
    if (problem)
        say("-Steam is not running: its process id @ @. Start Steam and sign in.", {problem == kNoProcess ? number : "", problem});
    else
        say("+Steam is running (process @)", {number});

    std::string library, reason;
    if (!(problem = readText(kActiveProcessKey, L"SteamClientDll64", library)) && !(problem = notAFile(library))) {
        // Loaded as the session loads it.
        if (auto loaded = loadSteamLibrary(library); !loaded)
            reason = loaded.error().loaded ? "has no CreateInterface export" : "does not load: " + loaded.error().reason;
        if (!reason.empty()) problem = reason.c_str();
    }
    if (problem) {
        usable = false;
        say("-Steam's client library @ @. Restart Steam; reinstall it if this stays.", {library, problem});
    } else {
        say("+Steam's client library loads: @", {library});
    }

    if (!usable) return say("~Steam's interfaces: not asked without a running Steam and its library");
    auto session = OpenSteamSession("7");
    if (!session) return say("-Steam's interfaces do not answer: @", {session.error().message});
    static_cast<void>(session->IsSubscribed());
    say("+Steam's client and apps interfaces answer");
}

}  // namespace

int runSelfCheck() {
    checkRegistration();
    checkEntries();
    checkSteam();
    return g_passed ? 0 : 1;
}
