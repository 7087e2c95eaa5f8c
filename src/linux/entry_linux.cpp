// The Linux entry: the arguments as the desktop or the shell passed them.
#include <signal.h>

#include <string>
#include <vector>

#include "../main.h"
#include "link_turn_linux.h"
#include "message_box_linux.h"
#include "platform.h"
#include "xdg_linux.h"

const std::string_view kProgramName = "branchlet";

struct LinkTurnHeld {
    explicit LinkTurnHeld(std::uint32_t wait) : turn(wait) {}
    LinkTurn turn;
};

void LinkTurnRelease::operator()(LinkTurnHeld* turn) const { delete turn; }

LinkTurnTaken takeLinkTurn(std::uint32_t waitMilliseconds) {
    return takenTurn(new LinkTurnHeld(waitMilliseconds));
}

// A write to standard output or error that failed ends the run with status 1.
int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not the end of
    // the process in the middle of a question or a switch.
    ::signal(SIGPIPE, SIG_IGN);
    xdg::ignoreInvalidBaseDirectories();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = runBranchlet(args);
    // A question that no one could see (no display) was not declined: its
    // text went to standard error, and the run fails.
    return outputFailed() || linuxbox::questionUnseen() ? 1 : status;
}
