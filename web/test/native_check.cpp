// The page's C interface to the link code, built for this machine: the
// browser test runs what a click handed over through the same parser
// natively and compares it with what the page showed.
// Reads requests from standard input until its end, each a kind byte ('c'
// check, 'd' display), a 32-bit little-endian byte count and that many
// bytes; writes, for each, the answer buffer of branchlet_check or
// branchlet_display (its own count first) to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" const char* branchletCheck(const char* link, std::size_t size);
extern "C" const char* branchletDisplay(const char* text, std::size_t size);

namespace {

bool readExactly(void* to, std::size_t size) { return std::fread(to, 1, size, stdin) == size; }

std::uint32_t countAt(const char* at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(at[i]);
    return n;
}

}  // namespace

int main() {
    for (;;) {
        char head[5];
        if (!readExactly(head, 1)) return 0;
        if (!readExactly(head + 1, 4)) return 1;
        std::vector<char> text(countAt(head + 1));
        if (!readExactly(text.data(), text.size())) return 1;
        const char* answer = head[0] == 'c' ? branchletCheck(text.data(), text.size())
                                            : branchletDisplay(text.data(), text.size());
        if (std::fwrite(answer, 1, 4 + countAt(answer), stdout) != 4 + countAt(answer)) return 1;
    }
}
