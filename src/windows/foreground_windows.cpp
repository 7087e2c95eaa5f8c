#include "foreground_windows.h"

#include <windows.h>

#include "handle_windows.h"
#include "lazy_windows.h"
#include "steam_platform.h"

bool isRunningProcess(std::uint32_t pid) {
    // 0 is the idle process, and (DWORD)-1 is ASFW_ANY, which would hand the
    // right to every process: neither is ever Steam.
    if (pid == 0 || pid == ASFW_ANY) return false;
    // An ended process that some handle still holds can be opened; its
    // handle is signalled.
    const UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void allowSteamForeground() {
    const auto pid = steam_platform::steamProcessId();
    if (!pid || !isRunningProcess(*pid)) return;
    // A refusal (this process no longer holds the foreground) changes nothing.
    static_cast<void>(lazy::AllowSetForegroundWindow(*pid));
}
