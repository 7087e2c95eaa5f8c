#include "main.h"

#include <windows.h>

#include "check_windows.h"
#include "command_line.h"
#include "console_windows.h"
#include "app_report_windows.h"
#include "install_windows.h"
#include "launch_windows.h"
#include "link_turn_windows.h"
#include "message_box.h"
#include "question.h"
#include "text.h"
#include "unicode.h"
#include "version.h"
#include "wide_windows.h"

// BRANCHLET_LINK_SITE, the host of the branch-link web site, comes from the
// build setting of that name.

namespace {

// How long a link waits for the turn: long enough for any question to be
// read and answered, short enough that a hung or squatting holder cannot
// keep links waiting unseen for ever. A test build shortens it.
#ifndef BRANCHLET_TURN_WAIT_MILLISECONDS
#define BRANCHLET_TURN_WAIT_MILLISECONDS (5 * 60 * 1000)
#endif
constexpr DWORD kTurnWaitMilliseconds = BRANCHLET_TURN_WAIT_MILLISECONDS;
constexpr std::string_view kTurnGaveUp =
    "This link waited 5 minutes for another branchlet:// link to be handled.\n\nNothing was changed.";

constexpr std::string_view kTurnBusy =
    "Branchlet is still busy with another link.\n\n"
    "This link was not opened, and nothing was changed. Open it again once the other link is done.";

// A box too large for its screen is closed unanswered: its whole text goes
// to standard error, where a console may show it, and a short box says so.
void show(std::string_view text, std::uint32_t flags) {
    if (showMessageBox(kBoxTitle, text, flags) != kAnswerDidNotFit) return;
    writeStderr(std::string(text) + "\n");
    showMessageBox(kBoxTitle, kMessageDidNotFit, flags);
}
void showError(std::string_view text) { show(text, kBoxError); }
void showInfo(std::string_view text) { show(text, kBoxInformation); }

std::string postInstallText(std::string_view path) {
    return "Branchlet is installed!\n\nLocation: " + std::string(path) +
           "\nProtocol: branchlet://\n\nYou can now click branch links on " BRANCHLET_LINK_SITE
           " to switch branches and launch games automatically.\n\n"
           "(Run Branchlet.exe again from that folder or with --uninstall to remove it.)";
}

}  // namespace

int handleInteractiveSetup() {
    const std::string running = executablePath().value_or("");
    const std::string target = installTargetPath().value_or("");

    // The installed copy is recognised by file identity, so a short (8.3)
    // name or another spelling of its folder still counts; the registry is
    // consulted only for that copy.
    if (sameFile(running, target) && isProtocolInstalled()) {
        const Answer answer = ask(
            "Branchlet is already installed and handling branchlet:// links.\n\n"
            "Do you want to uninstall the branchlet:// handler?");
        if (answer == Answer::didNotFit) showError(kQuestionDidNotFit);
        if (answer != Answer::yes) return answer == Answer::didNotFit ? 1 : 0;
        if (auto removed = uninstallProtocol(); !removed)
            showError("Uninstall failed:\n\n" + removed.error().message);
        else
            showInfo("Branchlet handler removed.");
        return 0;  // a failed interactive uninstall still ends normally
    }

    auto installed = installProtocol();
    if (!installed) {
        showError("Could not install Branchlet:\n\n" + installed.error().message);
        return 1;
    }
    showInfo(postInstallText(*installed));
    return 0;
}

namespace {

// One function a command, each inlined by force into runBranchlet: a
// function the exe keeps costs it unwind entries, and each runs once.
[[gnu::always_inline]] inline int runInstall() {
    auto installed = installProtocol();
    if (!installed) {
        showError("Install failed:\n\n" + installed.error().message);
        return 1;
    }
    writeStdout("Installed Branchlet protocol handler -> " + *installed + "\n");
    return 0;
}

[[gnu::always_inline]] inline int runUninstall() {
    if (auto removed = uninstallProtocol(); !removed) {
        showError("Uninstall failed:\n\n" + removed.error().message);
        return 1;
    }
    showInfo("Branchlet protocol handler (branchlet://) has been unregistered.");
    return 0;
}

[[gnu::always_inline]] inline int runInspect(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        writeStderr("Usage: Branchlet.exe --inspect <appid>\n");
        return 1;
    }
    if (auto reported = inspectApp(args[1]); !reported) {
        writeStderr("Error: " + reported.error().message + "\n");
        return 1;
    }
    return 0;
}

[[gnu::always_inline]] inline int runLink(std::string_view link) {
    // Held until the run ends, its error box included: a second link waits
    // with no box of its own and reads Steam's branch afresh.
    const LinkTurn turn(kTurnWaitMilliseconds);
    if (turn.busy()) {
        showInfo(kTurnBusy);
        return 1;
    }
    if (turn.gaveUp()) {
        showError(kTurnGaveUp);
        return 1;
    }
    if (auto handled = handleLaunchURI(link); !handled) {
        showError(handled.error().message);
        return 1;
    }
    return 0;
}

}  // namespace

int runBranchlet(const std::vector<std::string>& args) {
    if (args.empty()) return handleInteractiveSetup();

    // Whole-text comparison after lower-casing: no trimming, no prefixes.
    const std::string option = unicode::toLower(args[0]);
    if (option == "--help" || option == "-h" || option == "/?") {
        writeStdout(kHelpText);
        return 0;
    }
    if (option == "--version") {
        writeStdout("Branchlet " BRANCHLET_VERSION_TEXT "\n");
        return 0;
    }
    if (option == "--install") return runInstall();
    if (option == "--uninstall") return runUninstall();
    if (option == "--check") return runSelfCheck();
    if (option == "--inspect") return runInspect(args);
    if (looksLikeOption(args[0])) {
        showError("Unknown option " + quoteWithin(args[0]) + ". See Branchlet.exe --help.");
        return 1;
    }
    return runLink(args[0]);
}

// Options and the link come from one reading of the command line: every
// argument as the shell wrote it (command_line.h). A write to standard
// output or error that failed ends the run with status 1.
int wmain(int, wchar_t**) {
    // Before any library is loaded: every library that Windows loads on the
    // program's behalf (the box's theme, input methods) comes from System32,
    // never from the folder the exe was started from, such as Downloads.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    const std::string commandLine = narrow(::GetCommandLineW());
    std::vector<std::string> args;
    for (std::size_t i = 0; const auto arg = rawArgument(commandLine, i); ++i) args.emplace_back(*arg);
    const int status = runBranchlet(args);
    return outputFailed() ? 1 : status;
}
