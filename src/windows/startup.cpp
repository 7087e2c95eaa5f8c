// The exe's entry point, in place of mingw-w64's start-up code (linked with
// -nostartfiles). That code prepares for what this program never uses:
// signals translated from exceptions, x87 precision, wildcard expansion,
// thread-local storage callbacks, MSVC-style initializer tables. What
// remains is what wmain relies on: the runtime pseudo-relocations that the
// linker may emit for imported data, the C++ static constructors, and
// msvcrt's exit, which runs atexit handlers and flushes standard output.
// wmain reads its arguments from the command line itself, so it is given
// none.
// msvcrt.dll initialises itself when it is loaded.
//
// With no exception filter of ours installed, a crash goes straight to
// Windows Error Reporting.

extern "C" {

int wmain(int argc, wchar_t** argv);

// mingw-w64's libmingw32 and libgcc.
void _pei386_runtime_relocator();
void __main();

// msvcrt.dll.
using OnExit = int(__cdecl*)();
__declspec(dllimport) OnExit __cdecl _onexit(OnExit function);
__declspec(dllimport) [[noreturn]] void __cdecl exit(int status);

// mingw-w64's start-up code defines atexit, and libgcc's constructor
// runner registers the destructors with it. Without that definition the
// call would bind to msvcrt's export through a 32-bit pseudo-relocation,
// which cannot reach a DLL loaded more than 2 GiB away from the exe.
int __cdecl atexit(void (*function)()) { return _onexit(reinterpret_cast<OnExit>(function)) ? 0 : -1; }

[[gnu::used, noreturn]] void branchletEntry() {
    _pei386_runtime_relocator();
    __main();
    exit(wmain(0, nullptr));
}

}  // extern "C"
