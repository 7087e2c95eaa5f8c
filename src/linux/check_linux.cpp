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
    GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(entryPath.c_str());
    const char* executable = entry ? g_app_info_get_executable(G_APP_INFO(entry)) : nullptr;
    const std::string program = executable ? executable : "";
    if (entry) g_object_unref(entry);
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
    std::string problem;
    if (library.empty())
        problem = "is not published";
    else if (auto loaded = loadSteamLibrary(library); !loaded)
        problem = loaded.error().loaded ? "has no CreateInterface export" : "does not load: " + loaded.error().reason;
    if (!problem.empty()) {
        usable = false;
        say("-Steam's client library @ @. Restart Steam; reinstall it if this stays.", {library, problem});
    } else {
        say("+Steam's client library loads: @", {library});
    }

    if (!usable) return say("~Steam's interfaces: not asked without a running Steam and its library");
    // As AppID 7, the Steam client's own: no game is named or touched.
    auto session = OpenSteamSession("7");
    if (!session) return say("-Steam's interfaces do not answer: @", {session.error().message});
    static_cast<void>(session->IsSubscribed());
    say("+Steam's client and apps interfaces answer");
}

}  // namespace

int runSelfCheck() {
    checkRegistration();
    checkSteam();
    return everyCheckPassed() ? 0 : 1;
}
