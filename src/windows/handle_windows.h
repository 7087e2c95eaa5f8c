// One owner type per kind of Windows handle, over the portable owner of
// unique.h. A kind whose release goes through a lazily bound procedure (a
// registry key, a module) has its traits beside that procedure's users.
#pragma once

#include <windows.h>

#include "unique.h"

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
