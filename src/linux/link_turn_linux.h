// Links are handled one at a time. Two links opened together (a double
// click, two tabs) would otherwise ask two questions at once about the same
// game, each built on a branch read before the other one switched it.
#pragma once

#include <cstdint>

#include "handle_linux.h"

// Waits until no other run of this user holds the turn, then holds it until
// destroyed. The turn is an exclusive flock(2) on the lock file
// "branchlet-link.lock" in $XDG_RUNTIME_DIR (the user's own 0700 folder,
// private to this login): the kernel ends the lock with the process, so a
// holder that ended without giving the turn back (crashed, killed) leaves it
// to the next waiter. The file is created with mode 0600 and is not used
// when it is a symbolic link, not a regular file or another user's, nor when
// the folder is unset, relative or open to other users: the link is then
// handled without a turn, as when the lock cannot be had at all.
//
// While the turn is held, every box of this process is marked as the
// holder's (message_box_linux.h).
//
// A waiting run shows no box of its own while the holder shows one: it asks
// the holder's box to come to the front (each box once), so the user sees
// why nothing new appeared. It stops waiting (busy()) when no box of the
// holder has appeared within kBusyAfterMilliseconds, so that a holder busy
// without a word (a hung Steam call, another program of this user holding
// the file) does not leave the link silent; and after `giveUpAfter`
// milliseconds (gaveUp()), so that a holder whose box stays up unanswered
// cannot keep a link waiting for ever.
class LinkTurn {
public:
    // Two seconds: a holder shows its question as soon as Steam has
    // answered, far sooner than this.
    static constexpr std::uint32_t kBusyAfterMilliseconds = 2000;

    explicit LinkTurn(std::uint32_t giveUpAfter);
    ~LinkTurn();
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

    bool busy() const { return busy_; }
    bool gaveUp() const { return gaveUp_; }
    // True when the turn is this run's (false without a turn, when busy or
    // after giving up).
    bool held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
    bool busy_ = false;
    bool gaveUp_ = false;
};

// The lock file's contents, between the holder's boxes and the waiters:
// "box <id>\n" while a box of the holder is up, empty otherwise; a waiter
// calls that box by touching the file (its modification time).
namespace turnfile {

struct Stamp {
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

// A box of the holder is up; `seen` becomes the file's time after writing.
void boxShown(int fd, Stamp& seen);
// The holder's box is gone.
void boxClosed(int fd);
// True when the file was touched since `seen`, which then moves on.
bool calledSince(int fd, Stamp& seen);

}  // namespace turnfile
