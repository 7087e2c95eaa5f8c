#include "link_turn_windows.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "lazy_windows.h"

namespace {

// "Local\" is this session's namespace; the user's SID keeps apart the runs
// of another user started in the same session (runas).
std::wstring turnName() {
    std::wstring name = L"Local\\Branchlet.link.";
    HANDLE token = nullptr;
    if (!lazy::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return name;
    DWORD size = 0;
    lazy::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    wchar_t* sid = nullptr;
    if (lazy::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        lazy::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        name += sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return name;
}

}  // namespace

LinkTurn::LinkTurn() : mutex_(::CreateMutexW(nullptr, FALSE, turnName().c_str())) {
    if (!mutex_) return;
    // WAIT_ABANDONED: the last holder ended without releasing; the turn is
    // ours all the same.
    const DWORD waited = ::WaitForSingleObject(mutex_, INFINITE);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

LinkTurn::~LinkTurn() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_) ::CloseHandle(mutex_);
}
