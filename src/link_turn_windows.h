// Links are handled one at a time. Two links opened together (a double
// click, two tabs) would otherwise ask two questions at once about the same
// game, each built on a branch read before the other one switched it.
#pragma once

#include <windows.h>

#include "handle_windows.h"

// Waits, showing nothing, until no other run of this user in this session
// holds the turn, then holds it until destroyed. A holder that ended without
// giving the turn back (crashed, killed) leaves it to the next waiter. When
// the named mutex cannot be had at all the link is handled without a turn.
class LinkTurn {
public:
    LinkTurn();
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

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
};
