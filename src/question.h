// The questions the launch flow asks before anything is switched or
// launched, and the display rule they show everything with that a link or
// the Steam client chose, so the box shows exactly what Steam will get.
#pragma once

#include <string>
#include <string_view>

#include "uri.h"

// The one rule for showing, in a question, text that a link or the Steam
// client chose: what is drawn is exactly what Steam will get, readably.
// Printable characters (letters, marks, numbers, punctuation, symbols) and
// a lone blank stand as they are; a backslash becomes \\, and every other
// character, and each blank of a run of two or more, becomes the escape %q
// writes (\t, \x1b, \x20, \u202e, \xNN for a byte that is not UTF-8). A
// lone blank that would start or end a line is written \x20 too. The
// result is broken into lines of at most kDisplayLineWidth characters; an
// escape is never split. The text itself never holds a line break, so every
// line break in the result is one of these.
inline constexpr std::size_t kDisplayLineWidth = 64;
std::string displayText(std::string_view text);


// True when the game, on `current` as the client names it, is already on
// the branch the request names: both normalised, compared by case folding.
bool isOnBranch(std::string_view current, std::string_view requestedBranch);

// A request without branch, with arguments:
//   "Launch Steam App %s with arguments?\n\nArgs: %s"
std::string argumentsQuestion(const LaunchRequest& request);

// A request with a branch, on `current` as the client named it:
//   "Launch App %s (already on '%s')?" or
//   "Switch App %s from '%s' to branch '%s' and launch?",
// then "\n\nLaunch arguments:\n%s" when there are arguments. The target is
// the requested branch normalised.
std::string branchQuestion(const LaunchRequest& request, std::string_view current);
