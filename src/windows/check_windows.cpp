#include "check_windows.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "check_report.h"
#include "console_windows.h"
#include "foreground_windows.h"
#include "handle_windows.h"
#include "install_paths.h"
#include "install_windows.h"
#include "lazy_windows.h"
#include "registry_windows.h"
#include "steam_session.h"
#include "system_message_windows.h"
#include "text.h"
#include "unicode.h"
#include "version.h"
#include "wide_windows.h"

namespace {

// The reasons a value is not usable; compared by address where a check
// answers one of them in its own words.
constexpr const char* kMissing = "is missing";
constexpr const char* kNoProcess = "names no running process";

// Where the running Steam client publishes its library path.
constexpr std::string_view kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";

// A text value, read by the rule every read of the program follows
// (registry_windows.h); or why it is not usable (the end of a sentence
// about the value).
const char* readText(std::string_view subkey, std::string_view name, std::string& text) {
    RegFault fault = RegFault::unreadable;
    auto read = readRegString(subkey, name, fault);
    // In the order of RegFault.
    static constexpr const char* kFaults[] = {kMissing, "cannot be read", "is blank", "is not a string value",
                                              "is far longer than Branchlet writes it"};
    if (!read) return kFaults[static_cast<int>(fault)];
    text = std::move(*read);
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
    const char* problem = readText(kCommandKey, "", command);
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
    // As the install refuses it: the shell would not start it for a link.
    if (const std::string tooLong = programPathProblem(program); !tooLong.empty()) {
        say("-the registered program @ @. Set LOCALAPPDATA to a folder with a shorter path and run Branchlet.exe "
            "--install.",
            {program, tooLong});
        return say("~the registered program: not checked where the shell cannot start it");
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
    const char* problem = readText(kFriendlyNameKey, "FriendlyAppName", text);
    if (!problem && text != "Branchlet") problem = "is not Branchlet";
    if (problem)
        say("-the name browsers show (FriendlyAppName) @.*", {problem});
    else
        say("+browsers name the handler Branchlet");

    for (const char* name : {"DisplayName", "UninstallString"})
        if ((problem = readText(kUninstallKey, name, text)))
            return say("-the Settings > Apps entry's @ @.*", {name, problem});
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

    std::string library;
    if (!(problem = readText(kActiveProcessKey, "SteamClientDll64", library))) problem = notAFile(library);
    checkSteamLibraryAndInterfaces(library, problem ? problem : "", usable);
}

}  // namespace

int runSelfCheck() {
    checkRegistration();
    checkEntries();
    checkSteam();
    return everyCheckPassed() ? 0 : 1;
}
