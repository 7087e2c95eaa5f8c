#include "link_turn_windows.h"

#include <sddl.h>

#include "lazy_windows.h"
#include "message_box_windows.h"

LinkTurn::LinkTurn(DWORD giveUpAfter) {
    // "Local\" is this session's namespace; the user's SID keeps apart the
    // runs of another user started in the same session (runas).
    wchar_t name[MAX_PATH] = L"Local\\Branchlet.link.";
    UniqueHandle token;
    if (lazy::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        UniqueLocal<wchar_t> sid;
        if (lazy::GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size) &&
            lazy::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, sid.put())) {
            // A SID's text is far shorter than the room left.
            std::size_t end = 0;
            while (name[end]) ++end;
            for (const wchar_t* c = sid.get(); *c && end + 1 < MAX_PATH; ++c) name[end++] = *c;
            name[end] = L'\0';
        }
    }
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name));
    if (!mutex_) return;
    HWND called = nullptr;
    RECT yes{};
    bool sawYes = false;
    // Counted in rounds of the wait; the time the rounds themselves take
    // only lengthens the bounds.
    for (DWORD waited = 0;; waited += 200) {
        // WAIT_ABANDONED: the last holder ended without releasing; the turn
        // is ours all the same.
        const DWORD result = ::WaitForSingleObject(mutex_.get(), 200);
        if (result != WAIT_TIMEOUT) {
            if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return;
            held_.reset(mutex_.get());
            messagebox::markBoxesHoldingTheTurn();
            if (sawYes) messagebox::keepNextYesClearOf(yes);
            return;
        }
        if (HWND box = messagebox::turnHolderBox()) {
            // Once for each box: a box that keeps coming to the front would
            // keep restarting its pause.
            if (box != called) messagebox::callToFront(box);
            called = box;
            sawYes = messagebox::yesArea(box, yes) || sawYes;
        }
        if (!called && waited >= kBusyAfterMilliseconds) {
            busy_ = true;
            return;
        }
        if (waited >= giveUpAfter) {
            gaveUp_ = true;
            return;
        }
    }
}
