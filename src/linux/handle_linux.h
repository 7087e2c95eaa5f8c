// Owners of what the Linux layer opens (core/unique.h): each released in
// exactly one place.
#pragma once

#include <unistd.h>

#include "unique.h"

struct FdTraits {
    using Handle = int;
    static Handle invalid() { return -1; }
    static void close(Handle fd) { ::close(fd); }
};
// A file descriptor, closed with close(2).
using UniqueFd = Unique<FdTraits>;
