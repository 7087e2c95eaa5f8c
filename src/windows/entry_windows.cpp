// The Windows entry: the command line read once, and the turn of one link
// at a time (link_turn_windows.h).
#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "link_turn_windows.h"
#include "../main.h"
#include "platform.h"
#include "wide_windows.h"

const std::string_view kProgramName = "Branchlet.exe";

struct LinkTurnHeld {
    explicit LinkTurnHeld(DWORD wait) : turn(wait) {}
    LinkTurn turn;
};

void LinkTurnRelease::operator()(LinkTurnHeld* turn) const { delete turn; }

LinkTurnTaken takeLinkTurn(std::uint32_t waitMilliseconds) {
    return takenTurn(new LinkTurnHeld(waitMilliseconds));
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
