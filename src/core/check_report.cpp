/*
 * Turns marked formats into report lines, writes them to standard output and folds their marks
 * into one result for the whole process. The Steam checks go in order: the library first, then a
 * session, opened only when the library loaded and Steam is usable. The result is final only after
 * the last line.
 */
#include "check_report.h"

#include <string>

#include "platform.h"
#include "steam_platform.h"
#include "steam_session.h"
#include "text.h"

namespace {

bool g_passed = true;

}  // namespace

void say(const char* format, std::initializer_list<std::string_view> details) {
    std::string line = *format == '+' ? "OK    " : *format == '-' ? "FAIL  " : "SKIP  ";
    // A skipped line counts against the result too, and once false it stays false.
    g_passed = g_passed && *format == '+';
    const std::string_view* detail = details.begin();
    for (const char* c = format + 1; *c; ++c) {
        if (*c == '@') {
            line += consoleText(*detail);
            // With an empty detail, "a @ b" becomes "a b" with one blank, not two.
            if ((detail++)->empty() && c[1] == ' ') ++c;
        } else if (*c == '*') {
            line += " Run " + std::string(kProgramName) + " --install to register it again.";
        } else {
            line += *c;
        }
    }
    writeStdout(line + '\n');
}

bool everyCheckPassed() { return g_passed; }

void checkSteamLibraryAndInterfaces(std::string_view library, std::string problem, bool usable) {
    if (problem.empty())
        if (auto loaded = loadSteamLibrary(std::string(library)); !loaded)
            problem = loaded.error().loaded ? "has no CreateInterface export" : "does not load: " + loaded.error().reason;
    if (!problem.empty()) {
        // Makes the interface check below report itself as skipped.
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
