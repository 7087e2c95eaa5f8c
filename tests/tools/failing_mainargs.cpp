// Linked into a copy of Branchlet.exe (tests/startup_test.cpp): msvcrt's
// answer when it cannot build the argument vector, which no test can bring
// about in msvcrt itself (it fails only when out of memory). A negative
// status, argc and argv left as they were.
extern "C" {

namespace {
int __cdecl failingMainArgs(int*, wchar_t***, wchar_t***, int, void*) { return -1; }
}  // namespace

// The import's address slot that src/startup.cpp's call reads. Defined here,
// it is linked in place of msvcrt's, so the call reaches failingMainArgs.
void* __imp___wgetmainargs = reinterpret_cast<void*>(&failingMainArgs);

}  // extern "C"
