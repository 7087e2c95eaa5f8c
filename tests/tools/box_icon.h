// Which system icon a message box shows. An icon handle can only be
// compared with the system's shared icons in the process that loaded it, so
// this answers only for a box of the calling process; the box driver asks
// the probe DLL inside the box's process for any other.
#pragma once

#include <windows.h>

// 1 error, 2 question, 3 information, 4 warning, 5 none, 6 other: small
// numbers, so that the answer fits a window property.
inline UINT_PTR boxIconCode(HWND box) {
    HWND control = ::GetDlgItem(box, 0x14);                  // Windows' icon control
    if (!control) control = ::GetDlgItem(box, 1088);         // wine's dialog template
    const HICON icon = control ? reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0)) : nullptr;
    if (!icon) return 5;
    const LPCWSTR known[] = {IDI_HAND, IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION};
    for (UINT_PTR i = 0; i < 4; ++i)
        if (::LoadIconW(nullptr, known[i]) == icon) return i + 1;
    return 6;
}

inline const char* boxIconName(UINT_PTR code) {
    static const char* const names[] = {"unknown", "error", "question", "information", "warning", "none", "other"};
    return code < 7 ? names[code] : "unknown";
}
