// The questions the launch flow asks before anything is switched or
// launched, and the display rule they show everything with that a link or
// the Steam client chose, so the box shows exactly what Steam will get.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uri.h"

// The one rule for showing, in a question, text that a link or the Steam
// client chose: what is drawn is exactly what Steam will get, readably, and
// in ASCII alone. Printable ASCII characters and a lone blank stand as they
// are; a backslash becomes \\, and every other character, and each blank of
// a run of two or more, becomes the escape %q writes (\t, \x1b, \x20,
// \u202e, \u05d0, \u043e, \xNN for a byte that is not UTF-8): outside ASCII
// a character may look like an ASCII one (Cyrillic o), reorder its
// neighbours (Hebrew), attach to them (combining marks) or draw as nothing
// (U+3164), whatever its category says. A lone blank that would start or
// end a line is written \x20 too. The result is broken into lines of at most
// kDisplayLineWidth characters; an escape is never split. The text itself
// never holds a line break, so every line break in the result is one of
// these.
inline constexpr std::size_t kDisplayLineWidth = 64;
std::string displayText(std::string_view text);
// How many lines displayText(text) has; 0 for an empty text.
std::size_t displayLineCount(std::string_view text);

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

// The answer to a question: only Yes counts as yes; a box that did not fit
// on the screen whole was closed unanswered.
enum class Answer { yes, no, didNotFit };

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
