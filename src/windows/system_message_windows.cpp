/*
 * Turns an error number into readable text, or into a phrase with the bare number where
 * FormatMessageW finds none.
 */
#include "system_message_windows.h"

#include <windows.h>

#include "handle_windows.h"
#include "wide_windows.h"

std::string systemMessage(unsigned long error) {
    UniqueLocal<wchar_t> buffer;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the
    // address of the text that FormatMessageW allocates.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    if (length == 0 || !buffer) return "Windows error " + std::to_string(error);
    // length leaves out the terminating zero; system texts usually end in CR LF, and the loop
    // drops both.
    std::string message = narrow(buffer.get(), length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}
