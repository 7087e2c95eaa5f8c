// The questions the launch flow asks before anything is switched or
// launched. Everything that a link or the Steam client chose is shown
// through displayText, so the box shows exactly what Steam will get.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uri.h"

// True when the game, on `current` as the client names it, is already on
// the branch the request names: both normalised, compared with ASCII
// letters in either case. The requested name is ASCII by rule, so no other
// character (the Kelvin sign, say, which folds to "k") may stand for one.
bool isOnBranch(std::string_view current, std::string_view requestedBranch);

// The most lines the arguments may take in a question. A question must fit
// on the screen whole, question and buttons included; on a 1024x600 screen
// that leaves room for 16 lines of arguments. 512 bytes of plain printable
// arguments take at most 8; only escapes and long runs of blanks or
// backslashes take more.
inline constexpr std::size_t kArgumentLinesLimit = 16;

// The message of the error box when the request's arguments take more
// lines than a question shows (checked before Steam is touched); nullopt
// when they fit.
std::optional<std::string> argumentsRefusal(const LaunchRequest& request);

// The error box after a question that did not fit on the screen whole and
// was closed unanswered.
inline constexpr std::string_view kQuestionDidNotFit =
    "The question is too large to show in full on this screen.\n\nNothing was changed.";

// A request without branch, with arguments:
//   "Launch Steam App %s with arguments?\n\nArgs: %s"
std::string argumentsQuestion(const LaunchRequest& request);

// A request with a branch, on `current` as the client named it:
//   "Launch App %s (already on '%s')?" or
//   "Switch App %s from '%s' to branch '%s' and launch?",
// then "\n\nLaunch arguments:\n%s" when there are arguments. The target is
// the requested branch normalised.
std::string branchQuestion(const LaunchRequest& request, std::string_view current);
