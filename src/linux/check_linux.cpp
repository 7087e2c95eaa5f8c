// The --check report on Linux (platform.h): the scheme's default handler
// as GIO (and `gio mime x-scheme-handler/branchlet`) reports it, the
// entry's Exec naming this program, then Steam running, its library
// loading and its interfaces answering. Reads only: writes no file.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

#include "check_report.h"
#include "desktop_entry.h"
#include "install_linux.h"
#include "platform.h"
#include "steam_platform.h"
#include "steam_session.h"

namespace {

// The program that the entry's Exec starts: the value with the file's
// string escapes undone (GKeyFile), then its first argument with the
// quoting undone, which for the quoting that the install writes is the
// shell's double-quote rule, and "%%" read as "%". Empty when the entry
// cannot be read.
std::string entryProgram(const std::string& entryPath) {
    GKeyFile* file = g_key_file_new();
    std::string program;
    if (g_key_file_load_from_file(file, entryPath.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr) && argv[0]) {
            for (const char* c = argv[0]; *c; ++c) {
                program += *c;
                if (c[0] == '%' && c[1] == '%') ++c;
            }
        }
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return program;
}

void checkRegistration() {
    GAppInfo* handler = g_app_info_get_default_for_type(std::string(kSchemeType).c_str(), FALSE);
    const std::string id = handler && g_app_info_get_id(handler) ? g_app_info_get_id(handler) : "";
    if (handler) g_object_unref(handler);
    if (id != kDesktopEntryName) {
        if (id.empty())
            say("-branchlet:// has no default handler for this user. Run branchlet once to install it.");
        else
            say("-branchlet:// opens with @, not Branchlet.*", {id});
        return say("~the entry's program: not checked without the registration");
    }
    say("+branchlet:// opens with @ (the default handler of " "x-scheme-handler/branchlet)", {id});

    const std::string entryPath = desktopEntryPath();
    const std::string program = entryProgram(entryPath);
    if (program.empty())
        say("-the entry @ cannot be read or has no Exec.*", {entryPath});
    else if (!sameFile(program, executablePath().value_or("")))
        say("-the entry's program @ is not this program (missing, moved or another copy).*", {program});
    else
        say("+the entry's program is this program: @", {program});
}

void checkSteam() {
    bool usable = true;
    auto pid = steam_platform::steamProcessId();
    if (auto supported = steam_platform::supportedClient(); !supported) {
        usable = false;
        say("-@", {supported.error().message});
    } else if (!pid) {
        usable = false;
        say("-Steam is not running: its process id @. Start Steam and sign in.", {pid.error()});
    } else {
        say("+Steam is running (process @)", {std::to_string(*pid)});
    }

    const std::string library = steam_platform::publishedLibraryPath().value_or("");
    checkSteamLibraryAndInterfaces(library, library.empty() ? "is not published" : "", usable);
}

}  // namespace

int runSelfCheck() {
    checkRegistration();
    checkSteam();
    return everyCheckPassed() ? 0 : 1;
}
