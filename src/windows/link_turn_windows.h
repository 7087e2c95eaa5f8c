// Links are handled one at a time. Two links opened together (a double
// click, two tabs) would otherwise ask two questions at once about the same
// game, each built on a branch read before the other one switched it.
#pragma once

#include <windows.h>

#include "handle_windows.h"

// Waits until no other run of this user in this session holds the turn,
// then holds it until destroyed. A holder that ended without giving the turn
// back (crashed, killed) leaves it to the next waiter. When the named mutex
// cannot be had at all the link is handled without a turn.
//
// While the turn is held, every box this run shows is marked as the
// holder's, and the first question keeps its Yes clear of where the last
// holder's Yes was (a double click carried over finds no Yes there).
//
// A waiting run shows no box of its own while the holder shows one: it
// asks the holder's box to come to the front and flash, so the user sees
// why nothing new appeared. It stops waiting (busy()) when no box of the
// holder has appeared within kBusyAfterMilliseconds, so that a holder
// busy without a word (a hung Steam call, a program squatting on the
// turn's name) does not leave the link silent; and after `giveUpAfter`
// milliseconds (gaveUp()), so that a holder whose box stays up unanswered
// cannot keep a link waiting for ever.
class LinkTurn {
public:
    // Two seconds: a holder shows its question as soon as Steam has
    // answered, far sooner than this.
    static constexpr DWORD kBusyAfterMilliseconds = 2000;

    explicit LinkTurn(DWORD giveUpAfter);
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

    bool busy() const { return busy_; }
    bool gaveUp() const { return gaveUp_; }

private:
    // Gives up the mutex's ownership; destroyed before the mutex handle
    // that it refers to is closed.
    struct HeldTraits {
        using Handle = HANDLE;
        static Handle invalid() { return nullptr; }
        static void close(Handle h) { ::ReleaseMutex(h); }
    };

    UniqueHandle mutex_;
    Unique<HeldTraits> held_;
    bool busy_ = false;
    bool gaveUp_ = false;
};
