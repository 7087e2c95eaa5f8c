// Handing the foreground on to the Steam client. With launch arguments Steam
// shows its own confirmation of them; Windows brings that window to the
// front only when the process that holds the foreground (Branchlet, whose
// box the user has just answered) passes the right on.
#pragma once

#include <cstdint>

// True when `pid` names a process that is still running: it can be opened
// for waiting and has not ended. Another user's process, which cannot be
// opened, counts as not running.
bool isRunningProcess(std::uint32_t pid);

// Reads the Steam client's process id as the Steam session does
// (steamProcessId) and, when it names a running process, lets that process
// set the foreground window (AllowSetForegroundWindow). An absent, zero or non-DWORD value, a process
// that is gone, and a refusal by Windows all do nothing; nothing is shown and
// nothing fails. A stale id that Windows has given to another running
// process lets that one take the foreground instead: the right lasts until
// the user's next input and allows nothing else.
void allowSteamForeground();
