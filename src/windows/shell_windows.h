// What the user sees and what the shell opens: the message box and opening
// a link through the shell. Texts are UTF-8, converted at each call.
#pragma once

#include <cstdint>
#include <string_view>

#include "error.h"
#include "question.h"

// Flags and results of MessageBoxW used by the program.
inline constexpr std::uint32_t kBoxError = 0x10;        // MB_ICONERROR
inline constexpr std::uint32_t kBoxInformation = 0x40;  // MB_ICONINFORMATION
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2: No is the default, so an
// Enter or Space meant for the page that opened the link declines.
inline constexpr std::uint32_t kBoxQuestion = 0x124;
inline constexpr int kAnswerYes = 6;                    // IDYES
// A question that did not fit on its monitor whole and was closed unanswered.
inline constexpr int kAnswerDidNotFit = 0x4246;

// Every box of the program carries this title.
inline constexpr std::string_view kBoxTitle = "Branchlet";

// Shows one modal box without owner, MB_SETFOREGROUND added to `flags`,
// and returns MessageBoxW's result (0 when it fails). A title or text that
// holds a NUL character is passed as a null pointer. A Yes/No question is
// held to what a deliberate answer needs (src/question_box_windows.h): it
// takes input only after a pause, draws each line on one row, and is
// answered only while it lies on its monitor whole (else kAnswerDidNotFit).
int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags);

// Asks the shell to open `link` ("open", SW_SHOWNORMAL). A result above 32
// is success; otherwise "ShellExecuteW failed with code %d".
[[nodiscard]] Status openShellURI(std::string_view link);

// Asks `question` in a Yes/No box (kBoxQuestion).
Answer ask(std::string_view question);
