// The Linux entry: the arguments as the desktop or the shell passed them.
#include <signal.h>

#include <string>
#include <vector>

#include "../main.h"
#include "platform.h"
#include "xdg_linux.h"

const std::string_view kProgramName = "branchlet";

// Until the one-link lock of this layer lands, a link is handled without a
// turn, as the Windows layer does when its mutex cannot be had.
struct LinkTurnHeld {};
void LinkTurnRelease::operator()(LinkTurnHeld* turn) const { delete turn; }
LinkTurnTaken takeLinkTurn(std::uint32_t) { return {HeldLinkTurn(new LinkTurnHeld), false}; }

// A write to standard output or error that failed ends the run with status 1.
int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not the end of
    // the process in the middle of a question or a switch.
    ::signal(SIGPIPE, SIG_IGN);
    xdg::ignoreInvalidBaseDirectories();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = runBranchlet(args);
    return outputFailed() ? 1 : status;
}
