// What the entry (src/main.cpp) asks of the platform layer: each layer
// defines these once, with the platform's own rules, and its own header
// says what they are on that platform (install_windows.h, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "error.h"

// The program as the user runs it from a command line: "Branchlet.exe",
// "branchlet".
extern const std::string_view kProgramName;

// Standard output and error. A write that failed on a stream that is there
// is remembered: outputFailed() then says so, and the run ends with status 1.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);
bool outputFailed();
// True when standard output is a console (a terminal a text could drive),
// not a file or a pipe.
bool stdoutIsConsole();

// The running program's full path, and the path of its installed copy.
[[nodiscard]] Result<std::string> executablePath();
[[nodiscard]] Result<std::string> installTargetPath();
// True when both paths lead to one existing file, however each is spelled.
bool sameFile(std::string_view a, std::string_view b);
// Installs the copy and the branchlet:// registration for this user;
// returns the installed copy's path.
[[nodiscard]] Result<std::string> installProtocol();
// Removes the registration that the install wrote.
[[nodiscard]] Status uninstallProtocol();
// Whether the branchlet:// scheme is registered to Branchlet for this user.
bool isProtocolInstalled();

// The --check report: one line each; returns the exit status.
int runSelfCheck();
// The --inspect report (app_report.cpp): writes the game's subscription,
// install state, current branch and beta branches to standard output.
// Fails, with nothing written, for an AppID outside the AppID rule or when
// no Steam session can be opened.
[[nodiscard]] Status inspectApp(std::string_view appID);
// The launch flow of one link (launch_flow.h).
[[nodiscard]] Status handleLaunchURI(std::string_view link);

// One link at a time: waits until no other run of this user holds the
// turn and holds it until `turn` is destroyed. Without a turn: `busy` when
// the holder showed no box for a while (it is busy without a word), else
// the wait gave up after `waitMilliseconds`.
struct LinkTurnHeld;
struct LinkTurnRelease {
    void operator()(LinkTurnHeld* turn) const;
};
using HeldLinkTurn = std::unique_ptr<LinkTurnHeld, LinkTurnRelease>;
struct LinkTurnTaken {
    HeldLinkTurn turn;
    bool busy = false;
};
[[nodiscard]] LinkTurnTaken takeLinkTurn(std::uint32_t waitMilliseconds);

// What a platform's takeLinkTurn answers once its turn has waited: `held`
// owns a platform LinkTurn as `turn`, with busy() and gaveUp().
template <typename Held>
LinkTurnTaken takenTurn(Held* held) {
    HeldLinkTurn owner(held);
    const bool busy = held->turn.busy();
    if (busy || held->turn.gaveUp()) return {nullptr, busy};
    return {std::move(owner), false};
}
