// The message box on Linux: a GTK 3 dialog that shows message_box.h's
// boxes with the guards a question needs before its Yes can be trusted:
//   - a Yes/No question takes no input for a pause after it is shown: its
//     buttons are insensitive, and every key, click, touch and close request
//     that reaches it is dropped before GTK sees it (Escape and the window's
//     close button included); the box coming to the front again when a
//     waiting link calls it starts the pause over;
//   - after the pause only a deliberate Yes answers Yes: Yes has no
//     mnemonic, No has the focus and is the default, and a key that went down
//     during the pause answers nothing until it is released and pressed
//     again (a key held across the end of the pause auto-repeats into it);
//   - each line of the text is drawn on one row: the label never wraps, and
//     the dialog takes the width of the longest line;
//   - a box is answered only while it lies within its monitor's work area:
//     checked before it is shown and once it is mapped, and for a question
//     again when the pause ends; one that does not fit is closed unanswered
//     (kAnswerDidNotFit);
//   - with no display (neither DISPLAY nor WAYLAND_DISPLAY, or one GTK cannot
//     open) the box's text goes to standard error and showMessageBox
//     returns 0, so no question is ever answered Yes without being seen.
#pragma once

namespace linuxbox {

// The pause: the same second as the Windows box's, for the same reasons (a
// keystroke or a click already under way when the box appears lands in it;
// the system's double-click time is shorter).
inline constexpr unsigned kPauseMilliseconds = 1000;

// True once a question of this run could not be shown for want of a
// display: nothing was asked, so nothing was declined either, and the run
// must end with status 1, whatever the question's caller made of it.
bool questionUnseen();

// From now on (lockFd >= 0), every box this process shows is a box of the
// run that holds the link turn: while it is up, the lock file `lockFd`
// says so, and a waiting run's touch of the file brings it to the front.
// -1 ends that.
void markBoxesHoldingTheTurn(int lockFd);

}  // namespace linuxbox
