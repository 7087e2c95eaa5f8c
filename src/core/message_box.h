// The program's message boxes as every platform shows them: one modal box
// at a time, without owner, with the program's title. Each platform layer
// implements showMessageBox and ask (the Windows one over MessageBoxW, with
// the guards of message_box_windows.h); texts are UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

// The kinds of box and the answers, with MessageBoxW's values, which the
// Windows layer passes through as they are and other platforms map.
inline constexpr std::uint32_t kBoxError = 0x10;        // MB_ICONERROR
inline constexpr std::uint32_t kBoxInformation = 0x40;  // MB_ICONINFORMATION
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2: No is the default, so an
// Enter or Space meant for the page that opened the link declines.
inline constexpr std::uint32_t kBoxQuestion = 0x124;
inline constexpr int kAnswerYes = 6;  // IDYES
// A box that did not fit on its monitor whole and was closed unanswered
// (no button of MessageBoxW has this value).
inline constexpr int kAnswerDidNotFit = 0x4246;

// The box shown in place of one that did not fit; it always fits.
inline constexpr std::string_view kMessageDidNotFit =
    "Branchlet's message is too large to show in full on this screen.";

// Every box of the program carries this title.
inline constexpr std::string_view kBoxTitle = "Branchlet";

// Shows one modal box with `flags` and returns the button that closed it
// (kAnswerYes, ...), kAnswerDidNotFit, or 0 when it could not be shown.
// Every box is answered only while it lies whole on its monitor; a question
// takes input only after a pause, and a Yes only deliberately (a click on
// Yes, or Enter or Space while Yes has the focus).
int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags);

// Asks `question` in a Yes/No box (kBoxQuestion). Only Yes counts as yes;
// a box that did not fit on the screen whole was closed unanswered.
enum class Answer { yes, no, didNotFit };
Answer ask(std::string_view question);
