// Lazily bound Windows procedures. Each is declared once by its library and
// its own name, with the signature of the SDK declaration, so a call with
// the wrong arguments does not compile. The library is loaded from the
// system directory at the first call of any of its procedures and the
// procedure looked up at its own first call; neither is ever released.
// Declarations are constant-initialised, so nothing runs at start-up.
#pragma once

#include <windows.h>
#include <sddl.h>      // ConvertSidToStringSidW, declared below
#include <shellapi.h>  // ShellExecuteW, declared below

#include "handle_windows.h"

class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const wchar_t* name) : name_(name) {}
    // Ends the process with status 1 (and a line on standard error) when a
    // library of every supported Windows cannot be loaded.
    HMODULE module();
    const wchar_t* name() const { return name_; }

private:
    const wchar_t* name_;
    HMODULE module_ = nullptr;
};

[[noreturn]] void lazyBindingFailed(const wchar_t* library, const char* procedure);

// What every lazily bound procedure holds, and its one binding code: the
// exe keeps one copy of it, however many procedures there are.
class LazyBinding {
public:
    constexpr LazyBinding(LazyLibrary& library, const char* name) : library_(library), name_(name) {}

protected:
    // What a call goes to: the procedure, looked up at the first call, or
    // the stand-in a test put in its place. Kept out of line: every call
    // site of every procedure then costs one call.
    [[gnu::noinline]] FARPROC target();
    // The procedure itself, looked up afresh (for a stand-in that forwards).
    FARPROC lookUp();

    LazyLibrary& library_;
    const char* name_;
    FARPROC proc_ = nullptr;
};

template <typename Signature>
class LazyProc;

template <typename R, typename... Args>
class LazyProc<R(Args...)> : public LazyBinding {
public:
    using Pointer = R (*)(Args...);

    using LazyBinding::LazyBinding;

    R operator()(Args... args) { return cast(target())(args...); }

    // The procedure itself, whatever stands in for it.
    Pointer resolve() { return cast(lookUp()); }

    // Test seam: route calls through a stand-in (which may forward to
    // resolve()); nullptr restores the real procedure.
    void redirect(Pointer standIn) { proc_ = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(standIn)); }

private:
    // FARPROC is a generic procedure pointer; the real signature is ours.
    static Pointer cast(FARPROC address) { return reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(address)); }
};

// Declares (in a header, with `extern`) or defines a lazily bound procedure
// under its own name: LAZY_PROC(user32, MessageBoxW).
#define LAZY_PROC(library, name) LazyProc<decltype(::name)> name{library, #name}

// The libraries and the procedures the program calls.
namespace lazy {

extern LazyLibrary advapi32;
extern LazyLibrary user32;
extern LazyLibrary shell32;
extern LazyLibrary kernel32;

extern LazyProc<decltype(::RegOpenKeyExW)> RegOpenKeyExW;
extern LazyProc<decltype(::RegCreateKeyExW)> RegCreateKeyExW;
extern LazyProc<decltype(::RegSetValueExW)> RegSetValueExW;
extern LazyProc<decltype(::RegQueryValueExW)> RegQueryValueExW;
extern LazyProc<decltype(::RegDeleteTreeW)> RegDeleteTreeW;
extern LazyProc<decltype(::RegCloseKey)> RegCloseKey;
extern LazyProc<decltype(::OpenProcessToken)> OpenProcessToken;
extern LazyProc<decltype(::GetTokenInformation)> GetTokenInformation;
extern LazyProc<decltype(::ConvertSidToStringSidW)> ConvertSidToStringSidW;
extern LazyProc<decltype(::MessageBoxW)> MessageBoxW;
extern LazyProc<decltype(::AllowSetForegroundWindow)> AllowSetForegroundWindow;
extern LazyProc<decltype(::ShellExecuteW)> ShellExecuteW;
extern LazyProc<decltype(::LoadLibraryExW)> LoadLibraryExW;
extern LazyProc<decltype(::GetProcAddress)> GetProcAddress;
extern LazyProc<decltype(::FreeLibrary)> FreeLibrary;

}  // namespace lazy

// A library loaded at run time (not one of the lazy libraries above, which
// are never released).
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { lazy::FreeLibrary(h); }  // the result is ignored
};
using UniqueModule = Unique<ModuleTraits>;
