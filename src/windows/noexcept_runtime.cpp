// The release exe is built with -fno-exceptions: every error is a returned
// value and nothing catches. What libstdc++ would still do on a broken
// invariant (a __throw_* helper, the terminate handler, operator new out of
// memory) is replaced here by an immediate fail-fast. Defined here, the
// linker never pulls libstdc++'s versions, and with them the unwinder, the
// exception classes, winpthreads and the verbose terminate handler with its
// demangler.
//
// __fastfail (int 0x29) is Windows' way to end a process that must not go
// on: it bypasses every exception handler and goes straight to Windows Error
// Reporting, which records a crash report; the x64 unwind tables (.pdata,
// .xdata) that the exe keeps let the report show the stack that led here.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// FAST_FAIL_FATAL_APP_EXIT: "the application asked to end because of a
// fatal error", the code Windows' own runtime uses for abort().
constexpr unsigned kFatalAppExit = 7;

[[noreturn]] void failFast() {
    __asm__ volatile("int $0x29" : : "c"(kFatalAppExit) : "memory");
    __builtin_unreachable();
}

}  // namespace

// libstdc++ compiled with -fno-exceptions turns a throw in its headers
// (std::expected::value on an error, for one) into abort().
extern "C" [[noreturn]] void abort() { failFast(); }

namespace std {

// One of each, so that a crash report's stack names the broken invariant.
[[noreturn]] void __throw_bad_exception() { failFast(); }
[[noreturn]] void __throw_bad_alloc() { failFast(); }
[[noreturn]] void __throw_bad_array_new_length() { failFast(); }
[[noreturn]] void __throw_bad_cast() { failFast(); }
[[noreturn]] void __throw_bad_typeid() { failFast(); }
[[noreturn]] void __throw_logic_error(const char*) { failFast(); }
[[noreturn]] void __throw_domain_error(const char*) { failFast(); }
[[noreturn]] void __throw_invalid_argument(const char*) { failFast(); }
[[noreturn]] void __throw_length_error(const char*) { failFast(); }
[[noreturn]] void __throw_out_of_range(const char*) { failFast(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { failFast(); }
[[noreturn]] void __throw_runtime_error(const char*) { failFast(); }
[[noreturn]] void __throw_range_error(const char*) { failFast(); }
[[noreturn]] void __throw_overflow_error(const char*) { failFast(); }
[[noreturn]] void __throw_underflow_error(const char*) { failFast(); }
[[noreturn]] void __throw_ios_failure(const char*) { failFast(); }
[[noreturn]] void __throw_ios_failure(const char*, int) { failFast(); }
[[noreturn]] void __throw_system_error(int) { failFast(); }
[[noreturn]] void __throw_future_error(int) { failFast(); }
[[noreturn]] void __throw_bad_function_call() { failFast(); }

}  // namespace std

// The default terminate handler names the exception's type: it would pull
// in the demangler and printf for a path that can only end the process.
namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() { failFast(); }
}  // namespace __gnu_cxx

// Out of memory: no handler is ever installed and nothing could catch a
// bad_alloc, so fail fast where libstdc++ would throw.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    failFast();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
