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
// A waiting run shows no box of its own; it asks the holder's box to come
// to the front and flash, so the user sees why nothing new appeared, and
// notes where that box's Yes is. After `giveUpAfter` milliseconds it stops
// waiting (gaveUp()), so that a hung holder, or a program squatting on the
// turn's name, cannot keep a link waiting for ever.
class LinkTurn {
public:
    explicit LinkTurn(DWORD giveUpAfter);
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

    bool gaveUp() const { return gaveUp_; }
    // Where the Yes of the last holder's box was, in screen coordinates;
    // false when no such box was seen.
    bool previousYes(RECT& area) const {
        area = previousYes_;
        return sawYes_;
    }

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
    bool gaveUp_ = false;
    bool sawYes_ = false;
    RECT previousYes_{};
};
