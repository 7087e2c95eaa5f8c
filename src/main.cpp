#include "main.h"

#include <cstdint>

#include "command_line.h"
#include "help_text.h"
#include "message_box.h"
#include "platform.h"
#include "question.h"
#include "text.h"
#include "unicode.h"
#include "version.h"

// BRANCHLET_LINK_SITE, the host of the branch-link web site, comes from the
// build setting of that name.

namespace {

// How long a link waits for the turn: long enough for any question to be
// read and answered, short enough that a hung or squatting holder cannot
// keep links waiting unseen for ever. A test build shortens it.
#ifndef BRANCHLET_TURN_WAIT_MILLISECONDS
#define BRANCHLET_TURN_WAIT_MILLISECONDS (5 * 60 * 1000)
#endif
constexpr std::uint32_t kTurnWaitMilliseconds = BRANCHLET_TURN_WAIT_MILLISECONDS;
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
           "(Run " + std::string(kProgramName) + " again from that folder or with --uninstall to remove it.)";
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
        writeStderr("Usage: " + std::string(kProgramName) + " --inspect <appid>\n");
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
    const LinkTurnTaken taken = takeLinkTurn(kTurnWaitMilliseconds);
    if (taken.busy) {
        showInfo(kTurnBusy);
        return 1;
    }
    if (!taken.turn) {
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
        writeStdout(helpText(kProgramName));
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
        showError("Unknown option " + quoteWithin(args[0]) + ". See " + std::string(kProgramName) + " --help.");
        return 1;
    }
    return runLink(args[0]);
}
