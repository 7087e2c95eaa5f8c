// The --inspect report: what the Steam client says about one game.
#include "platform.h"

#include <string>

#include "steam_session.h"
#include "text.h"
#include "uri.h"

namespace {

std::string yesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

Status inspectApp(std::string_view appID) {
    if (!appIDPattern(appID)) return fail("invalid AppID " + quote(appID));

    auto opened = OpenSteamSession(appID);
    if (!opened) return std::unexpected(opened.error());
    SteamSession session = std::move(*opened);  // closed on every way out by its destructor

    // The client's texts reach a file or a pipe as the client gave them; a
    // console, which their control characters could drive, gets them
    // escaped.
    const bool console = stdoutIsConsole();
    auto shown = [console](const std::string& text) { return console ? consoleText(text) : text; };

    const auto [branch, isBeta] = session.CurrentBetaName();
    const BetaList betas = session.ListBetas();
    writeStdout("AppID: " + std::string(appID) + "\n");

    const bool subscribed = session.IsSubscribed();
    const bool installed = session.IsAppInstalled(appID);
    writeStdout("Subscribed: " + yesNo(subscribed) + " | Installed: " + yesNo(installed) + "\n");
    writeStdout("Current branch: " + shown(branch) + " (isBeta=" + yesNo(isBeta) + ")\n");
    writeStdout("Betas: total=" + std::to_string(betas.branches.size()) + " available=" + std::to_string(betas.available) +
                " private=" + std::to_string(betas.privateCount) + "\n");
    for (const BetaBranchInfo& entry : betas.branches) {
        writeStdout("  - " + shown(entry.Name) + " (build=" + std::to_string(entry.BuildID) + " flags=0x" + hex(entry.Flags) +
                    ") " + shown(entry.Description) + "\n");
    }
    session.Close();
    return {};
}
