#include "shell_windows.h"

#include <windows.h>

#include <cstdint>

#include "lazy_windows.h"
#include "question_box_windows.h"
#include "text.h"
#include "wide_windows.h"

static_assert(kAnswerDidNotFit == questionbox::kAnswerDidNotFit);

int showMessageBox(std::string_view title, std::string_view text, std::uint32_t flags) {
    const auto wtitle = toUtf16(title);
    const auto wtext = toUtf16(text);
    return questionbox::show(wtext ? wide(*wtext) : nullptr, wtitle ? wide(*wtitle) : nullptr, flags | MB_SETFOREGROUND);
}

Answer ask(std::string_view question) {
    const int answer = showMessageBox(kBoxTitle, question, kBoxQuestion);
    return answer == kAnswerYes ? Answer::yes : answer == kAnswerDidNotFit ? Answer::didNotFit : Answer::no;
}

Status openShellURI(std::string_view link) {
    const auto wlink = toUtf16(link);
    HINSTANCE result =
        lazy::ShellExecuteW(nullptr, L"open", wlink ? wide(*wlink) : nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a pseudo-instance: any value above 32 means success.
    const auto value = reinterpret_cast<std::uintptr_t>(result);
    if (value > 32) return {};
    return fail("ShellExecuteW failed with code " + std::to_string(value));
}
