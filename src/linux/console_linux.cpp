// Standard output and error (platform.h): the bytes as they are, each
// write finished or remembered as failed.
#include <errno.h>
#include <unistd.h>

#include "platform.h"

namespace {

bool g_failed = false;

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A stream that is closed (EBADF) is not there: a quiet no-op, as
        // for a windowed program without standard handles.
        if (n < 0 && errno == EBADF) return;
        if (n <= 0) {
            g_failed = true;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }
bool outputFailed() { return g_failed; }
bool stdoutIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }
