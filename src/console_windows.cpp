#include "console_windows.h"

#include <windows.h>

namespace {

// WriteFile writes the bytes as they are: "\n" stays a lone line feed,
// which the C runtime's text mode would turn into "\r\n".
void writeTo(DWORD which, std::string_view text) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
        if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace

void writeStdout(std::string_view text) { writeTo(STD_OUTPUT_HANDLE, text); }
void writeStderr(std::string_view text) { writeTo(STD_ERROR_HANDLE, text); }
