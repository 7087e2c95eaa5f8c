// The exe's entry point, in place of mingw-w64's start-up code (linked with
// -nostartfiles). That code prepares for what this program never uses:
// signals translated from exceptions, x87 precision, wildcard expansion,
// thread-local storage callbacks, MSVC-style initializer tables. What
// remains is what wmain relies on: the runtime pseudo-relocations that the
// linker may emit for imported data, the argument vector from msvcrt (split
// by msvcrt's own rules, as before), the C++ static constructors, and
// msvcrt's exit, which runs atexit handlers and flushes standard output.
// msvcrt.dll initialises itself when it is loaded.
//
// With no exception filter of ours installed, a crash goes straight to
// Windows Error Reporting.

extern "C" {

int wmain(int argc, wchar_t** argv);

// mingw-w64's libmingw32 and libgcc.
void _pei386_runtime_relocator();
void __main();

// msvcrt.dll. A test build links its own __wgetmainargs import slot in
// place of msvcrt's (tests/tools/failing_mainargs.cpp).
struct StartupInfo {
    int newMode;
};
using OnExit = int(__cdecl*)();
__declspec(dllimport) OnExit __cdecl _onexit(OnExit function);
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                                 StartupInfo* info);
__declspec(dllimport) [[noreturn]] void __cdecl exit(int status);

// mingw-w64's start-up code defines atexit, and libgcc's constructor
// runner registers the destructors with it. Without that definition the
// call would bind to msvcrt's export through a 32-bit pseudo-relocation,
// which cannot reach a DLL loaded more than 2 GiB away from the exe.
int __cdecl atexit(void (*function)()) { return _onexit(reinterpret_cast<OnExit>(function)) ? 0 : -1; }

[[gnu::used, noreturn]] void branchletEntry() {
    _pei386_runtime_relocator();
    int argc = 0;
    wchar_t** argv = nullptr;
    wchar_t** env = nullptr;
    StartupInfo info{0};
    // Negative when msvcrt cannot build the vector (out of memory). argc
    // would then stay 0, and wmain would take a clicked link for a start
    // without arguments: the interactive setup and its questions. So the
    // run ends here, with status 1 and nothing shown.
    if (__wgetmainargs(&argc, &argv, &env, 0, &info) < 0) exit(1);
    __main();
    exit(wmain(argc, argv));
}

}  // extern "C"
