// The most heap that one ParseBranchletURI of a 1 MiB link (the hostile
// shapes, and an accepted one with long launch arguments) holds at once,
// counted by a replaced operator new. A program of its own: the counting
// allocator would slow every other benchmark down.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "hostile_links.h"
#include "uri.h"

// Every allocation of the program goes through here, so that the heap a
// parse holds can be counted: live bytes now, and the most since a reset.
namespace heap {
std::size_t live = 0, peak = 0;
}  // namespace heap

void* operator new(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    block[0] = size;
    heap::live += size;
    heap::peak = std::max(heap::peak, heap::live);
    return block + 2;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<std::size_t*>(p) - 2;
    heap::live -= block[0];
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The hostile shapes, and an accepted link whose launch arguments run on
// for the whole 1 MiB (escapes and blanks, all of them decoded by the
// rules, of which the box shows the first 512 bytes).
std::string heapLink(int shape, std::size_t n) {
    if (shape < 3) return hostile(shape, n);
    std::string link = "branchlet://run/570?branch=beta&args=";
    while (link.size() < n) link += "-novid+%2Dx+";
    return link;
}

// One parse at a time: the heap it holds at its most, above what was live
// before it (the link itself is the caller's and not counted).
void peakHeap(benchmark::State& state) {
    const std::string link = heapLink(static_cast<int>(state.range(0)), 1 << 20);
    std::size_t most = 0;
    for (auto _ : state) {
        const std::size_t before = heap::live;
        heap::peak = before;
        {
            auto result = ParseBranchletURI(link);
            benchmark::DoNotOptimize(result);
        }
        most = std::max(most, heap::peak - before);
    }
    state.counters["peak_bytes"] = static_cast<double>(most);
}
BENCHMARK(peakHeap)->DenseRange(0, 3)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
