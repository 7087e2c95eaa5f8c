// Eight bytes at a time, for the loops that pass over long runs of plain
// bytes in a link: whether any byte of a 64-bit word is below a bound, has
// its high bit set, or equals a given byte. Each answer is exact for the
// word as a whole (which byte it is, the byte loop that follows finds).
#pragma once

#include <cstdint>
#include <cstring>

namespace byte_runs {

inline constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;

inline std::uint64_t load(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
// A byte below n, for n up to 0x80.
inline bool anyBelow(std::uint64_t word, unsigned n) { return ((word - kOnes * n) & ~word & kHighs) != 0; }
inline bool anyHigh(std::uint64_t word) { return (word & kHighs) != 0; }
inline bool anyEqual(std::uint64_t word, unsigned char c) {
    const std::uint64_t zeroWhereEqual = word ^ (kOnes * c);
    return ((zeroWhereEqual - kOnes) & ~zeroWhereEqual & kHighs) != 0;
}

}  // namespace byte_runs
