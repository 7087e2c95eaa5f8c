// Links are handled one at a time. Two links opened together (a double
// click, two tabs) would otherwise ask two questions at once about the same
// game, each built on a branch read before the other one switched it.
#pragma once

#include <windows.h>

// Waits, showing nothing, until no other run of this user in this session
// holds the turn, then holds it until destroyed. A holder that ended without
// giving the turn back (crashed, killed) leaves it to the next waiter. When
// the named mutex cannot be had at all the link is handled without a turn.
class LinkTurn {
public:
    LinkTurn();
    ~LinkTurn();
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
