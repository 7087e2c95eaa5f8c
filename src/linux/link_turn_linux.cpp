#include "link_turn_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "handle_linux.h"
#include "message_box_linux.h"

namespace {

constexpr char kLockName[] = "branchlet-link.lock";
constexpr std::uint32_t kRoundMilliseconds = 200;
constexpr char kBoxTag[] = "box ";

// The file's contents only help a waiter find the holder's box: a write
// that fails costs that and nothing else.
template <typename T>
void bestEffort(T) {}

// The lock file, opened for reading and writing; none when there is none
// to be trusted.
UniqueFd openLockFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG Base Directory rule: a relative path is to be ignored.
    if (!runtime || runtime[0] != '/') return {};
    const UniqueFd dir(::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folder {};
    // The XDG runtime folder is the user's alone (0700); in any other,
    // someone else could put or replace the file.
    if (!dir || ::fstat(dir.get(), &folder) != 0 || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0)
        return {};
    // O_NOFOLLOW: a symbolic link in the file's place is refused (ELOOP);
    // O_NONBLOCK: nothing in its place (a FIFO) can hold the open.
    UniqueFd fd(::openat(dir.get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                         S_IRUSR | S_IWUSR));
    struct stat file {};
    if (!fd || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid() ||
        ((file.st_mode & 077) != 0 && ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0))
        return {};
    return fd;
}

void sleepOneRound() {
    timespec round{0, static_cast<long>(kRoundMilliseconds) * 1000 * 1000};
    while (::nanosleep(&round, &round) != 0 && errno == EINTR) {
    }
}

// The id of the holder's box in the file; empty when none is up.
std::string holderBox(int fd) {
    char buffer[64];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    const std::string text(buffer, static_cast<std::size_t>(n));
    if (text.rfind(kBoxTag, 0) != 0 || text.back() != '\n') return {};
    return text;
}

turnfile::Stamp stampOf(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return {};
    return {static_cast<long long>(file.st_mtim.tv_sec), file.st_mtim.tv_nsec};
}

}  // namespace

LinkTurn::LinkTurn(std::uint32_t giveUpAfter) {
    fd_ = openLockFile();
    if (!fd_) return;
    const int fd = fd_.get();
    std::string called;
    // Counted in rounds of the wait; the time the rounds themselves take
    // only lengthens the bounds.
    for (std::uint32_t waited = 0;; waited += kRoundMilliseconds) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            // A holder that died may have left its box's line behind.
            bestEffort(::ftruncate(fd, 0));
            linuxbox::markBoxesHoldingTheTurn(fd);
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (const std::string box = holderBox(fd); !box.empty()) {
            // Once for each box: a box that keeps coming to the front would
            // keep restarting its pause.
            if (box != called) ::futimens(fd, nullptr);
            called = box;
        }
        if (called.empty() && waited >= kBusyAfterMilliseconds) {
            busy_ = true;
            return;
        }
        if (waited >= giveUpAfter) {
            gaveUp_ = true;
            return;
        }
        sleepOneRound();
    }
}

// Then fd_ closes the only descriptor of the open file, which ends the lock.
LinkTurn::~LinkTurn() {
    if (held_) linuxbox::markBoxesHoldingTheTurn(-1);
}

namespace turnfile {

void boxShown(int fd, Stamp& seen) {
    static unsigned shown = 0;
    const std::string line = kBoxTag + std::to_string(::getpid()) + "." + std::to_string(++shown) + "\n";
    bestEffort(::ftruncate(fd, 0));
    bestEffort(::pwrite(fd, line.data(), line.size(), 0));
    seen = stampOf(fd);
}

void boxClosed(int fd) { bestEffort(::ftruncate(fd, 0)); }

bool calledSince(int fd, Stamp& seen) {
    const Stamp now = stampOf(fd);
    if (now == seen) return false;
    seen = now;
    return true;
}

}  // namespace turnfile
