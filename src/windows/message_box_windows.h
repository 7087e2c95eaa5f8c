// The message box on Windows (message_box.h): the system's own MessageBoxW
// (texts, icon, buttons and flags as given, MB_SETFOREGROUND added, no
// owner), watched from hooks on the box's own thread so that a Yes is
// deliberate and informed:
//   - a Yes/No box takes no key and no click for a pause after it is shown:
//     its buttons are disabled, so neither the mouse, a mnemonic (Y) nor
//     Enter reaches them, and every command (whatever sends it: a button,
//     Enter, Escape, the close button) is ignored; the box coming to the
//     front again when a waiting link calls it starts the pause over;
//   - each line of its text is drawn on one row: the text control is made
//     as wide as the widest line in its own font before the box lays itself
//     out around it, so the box never breaks a line itself; a box that did
//     not take that width is never answered;
//   - after the pause, Yes is answered only deliberately: a click on it, or
//     Enter or Space while it has the focus. Its mnemonic is taken off (a
//     dialog takes a button's letter without Alt while a button has the
//     focus), so Y and Alt+Y answer nothing; a key that is still down from
//     before the pause ended, or auto-repeating, answers nothing until it
//     is released; Escape and the close button answer No;
//   - it is answered only while it lies entirely within its monitor's work
//     area: checked when it is laid out and again when the pause ends; a box
//     that does not fit is closed unanswered. Every other box is checked
//     when it is laid out too, and closed unanswered when it does not fit
//     (showMessageBox returns kAnswerDidNotFit);
//   - it is placed so that its Yes is clear of where the previous run's Yes
//     was, when that is known;
//   - a box of the run that holds the link turn is marked as such, and comes
//     to the front and flashes when a waiting run asks for it.
#pragma once

#include <windows.h>

namespace messagebox {

// The pause. One second: a keystroke or a click already under way when the
// box appears (typing runs at several keys a second; the system's
// double-click time is half a second) lands inside it, and a reader loses
// nothing, since the box takes longer than that to read. Browsers delay the
// accept button of their own security prompts by the same second.
inline constexpr UINT kPauseMilliseconds = 1000;

// showMessageBox applies the guards above: every box is marked while the
// turn is held, the others apply to MB_YESNO boxes. A question whose guards
// cannot be installed is not shown (0, as when MessageBoxW fails). A title
// or text that holds a NUL character is passed as a null pointer.

// From now on, every box this process shows is marked as a box of the run
// that holds the link turn.
void markBoxesHoldingTheTurn();

// The next question is placed so that its Yes button does not overlap
// `area` (screen coordinates) where its monitor leaves room for that.
void keepNextYesClearOf(const RECT& area);

// A visible box of another run that holds the turn, or null. The two
// below take the box it found.
HWND turnHolderBox();
// Asks that box to come to the front and flash (its own process does
// both, and is allowed to take the foreground).
void callToFront(HWND box);
// The screen rectangle of the box's Yes button; false when it has none.
bool yesArea(HWND box, RECT& area);

}  // namespace messagebox
