// One owner type per kind of Windows handle: each handle is released in
// exactly one place, so "closed on every way out" holds by construction.
// The owner itself depends on nothing; a kind whose release goes through a
// lazily bound procedure (a registry key, a module) has its traits beside
// that procedure's users.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class Unique {
public:
    using Handle = typename Traits::Handle;

    Unique() = default;
    explicit Unique(Handle h) : handle_(h) {}
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    Handle get() const { return handle_; }
    // For an API that hands a new handle back through an out-parameter:
    // releases the held one first.
    Handle* put() {
        reset();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != Traits::invalid(); }
    Handle release() { return std::exchange(handle_, Traits::invalid()); }
    void reset(Handle h = Traits::invalid()) {
        if (handle_ != Traits::invalid()) Traits::close(handle_);
        handle_ = h;
    }

private:
    Handle handle_ = Traits::invalid();
};

// Kernel objects whose invalid value is null: mutexes, tokens, processes.
struct HandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { ::CloseHandle(h); }
};
// Files, whose invalid value is INVALID_HANDLE_VALUE.
struct FileTraits {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Handle h) { ::CloseHandle(h); }
};
// Memory a Windows call allocated for the caller (FORMAT_MESSAGE_ALLOCATE_BUFFER,
// ConvertSidToStringSidW).
template <typename T>
struct LocalTraits {
    using Handle = T*;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { ::LocalFree(h); }
};

using UniqueHandle = Unique<HandleTraits>;
using UniqueFile = Unique<FileTraits>;
template <typename T>
using UniqueLocal = Unique<LocalTraits<T>>;
