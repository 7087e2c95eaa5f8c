/*
 * Binds Windows procedures on demand and defines the shared table of them. A call through a
 * LazyProc goes to target(), which turns to lookUp() while proc_ is empty, and lookUp() has
 * module() load the library if needed. Procedures of one library share its LazyLibrary and so its
 * handle. A failed step ends the process, so callers have no null address to check.
 */
#include "lazy_windows.h"

#include <string>

#include "console_windows.h"
#include "text.h"

HMODULE LazyLibrary::module() {
    if (!module_) {
        // Only the system directory: users start Branchlet from their
        // Downloads folder, where a planted DLL must never be picked up.
        module_ = ::LoadLibraryExW(name_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module_) lazyBindingFailed(name_, nullptr);
    }
    return module_;
}

FARPROC LazyBinding::lookUp() {
    const FARPROC address = ::GetProcAddress(library_.module(), name_);
    if (!address) lazyBindingFailed(library_.name(), name_);
    return address;
}

// A null proc_ means not yet bound or reset by redirect(nullptr); either way the next call looks
// the procedure up.
FARPROC LazyBinding::target() {
    if (!proc_) proc_ = lookUp();
    return proc_;
}

// A null procedure selects the wording for a failed load; otherwise the line reads like
// "Branchlet: cannot find MessageBoxW in user32.dll".
void lazyBindingFailed(const wchar_t* library, const char* procedure) {
    std::string message = "Branchlet: cannot ";
    message += procedure ? std::string("find ") + procedure + " in " : std::string("load ");
    message += fromUtf16(reinterpret_cast<const char16_t*>(library));
    message += '\n';
    writeStderr(message);
    ::ExitProcess(1);
}

namespace lazy {

constinit LazyLibrary advapi32{L"advapi32.dll"};
constinit LazyLibrary user32{L"user32.dll"};
constinit LazyLibrary shell32{L"shell32.dll"};
constinit LazyLibrary kernel32{L"kernel32.dll"};

constinit LazyProc<decltype(::RegOpenKeyExW)> RegOpenKeyExW{advapi32, "RegOpenKeyExW"};
constinit LazyProc<decltype(::RegCreateKeyExW)> RegCreateKeyExW{advapi32, "RegCreateKeyExW"};
constinit LazyProc<decltype(::RegSetValueExW)> RegSetValueExW{advapi32, "RegSetValueExW"};
constinit LazyProc<decltype(::RegQueryValueExW)> RegQueryValueExW{advapi32, "RegQueryValueExW"};
constinit LazyProc<decltype(::RegDeleteTreeW)> RegDeleteTreeW{advapi32, "RegDeleteTreeW"};
constinit LazyProc<decltype(::RegCloseKey)> RegCloseKey{advapi32, "RegCloseKey"};
constinit LazyProc<decltype(::OpenProcessToken)> OpenProcessToken{advapi32, "OpenProcessToken"};
constinit LazyProc<decltype(::GetTokenInformation)> GetTokenInformation{advapi32, "GetTokenInformation"};
constinit LazyProc<decltype(::ConvertSidToStringSidW)> ConvertSidToStringSidW{advapi32, "ConvertSidToStringSidW"};
constinit LazyProc<decltype(::MessageBoxW)> MessageBoxW{user32, "MessageBoxW"};
constinit LazyProc<decltype(::AllowSetForegroundWindow)> AllowSetForegroundWindow{user32, "AllowSetForegroundWindow"};
constinit LazyProc<decltype(::ShellExecuteW)> ShellExecuteW{shell32, "ShellExecuteW"};
// The binding code above calls ::LoadLibraryExW and ::GetProcAddress directly, so redirecting
// these entries does not disturb it.
constinit LazyProc<decltype(::LoadLibraryExW)> LoadLibraryExW{kernel32, "LoadLibraryExW"};
constinit LazyProc<decltype(::GetProcAddress)> GetProcAddress{kernel32, "GetProcAddress"};
constinit LazyProc<decltype(::FreeLibrary)> FreeLibrary{kernel32, "FreeLibrary"};

}  // namespace lazy
