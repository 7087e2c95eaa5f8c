/*
 * Turns a Windows error code into message text, falling back to the bare number when the system
 * supplies none.
 */
#include "system_message_windows.h"

#include <windows.h>

#include "wide_windows.h"

std::string systemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return "Windows error " + std::to_string(error);
    // System messages end in a line break, trimmed below so the text can close a sentence.
    std::string message = narrow(buffer, length);
    ::LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}
