// The launch flow of one link on Linux: the core's flow over the Steam
// session, the question, and the desktop's handler of steam:// links.
#include <errno.h>
#include <gio/gio.h>
#include <time.h>

#include <string>

#include "launch_flow.h"
#include "message_box.h"
#include "platform.h"
#include "session_branches.h"

namespace {

void waitAtLeast(unsigned milliseconds) {
    // An absolute deadline on the monotonic clock: a signal that wakes the
    // sleep early resumes it, and a changed wall clock changes nothing.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// The desktop's default handler of the steam scheme (mimeapps.list),
// started by GIO as xdg-open and gio open do: no shell reads the link.
Status openWithDesktop(std::string_view link) {
    const std::string uri(link);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string message = "g_app_info_launch_default_for_uri failed: ";
    message += error && error->message ? error->message : "no reason given";
    if (error) g_error_free(error);
    return fail(std::move(message));
}

struct LinuxLaunchServices {
    using Steam = SessionBranches;

    Result<Steam> openSteam(std::string_view appID) { return openSessionBranches(appID); }
    Answer ask(std::string_view question) { return ::ask(question); }
    void wait(unsigned milliseconds) { waitAtLeast(milliseconds); }
    // The desktop brings a newly started or activated window to the front
    // itself; no right has to be passed on.
    void allowSteamForeground() {}
    Status openLink(std::string_view link) { return openWithDesktop(link); }
};

}  // namespace

Status handleLaunchURI(std::string_view link) {
    LinuxLaunchServices services;
    return runLaunchFlow(link, services);
}
