// The most heap that one ParseBranchletURI of a 1 MiB link (every hostile
// shape of hostile_links.h) holds at once, counted by a replaced operator
// new, beside the size of the message of a refused one. A program of its
// own: the counting allocator would slow every other benchmark down.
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

// One parse at a time: the heap it holds at its most, above what was live
// before it (the link itself is the caller's and not counted), and the
// length of the message it returns when it refuses the link (0 when it
// accepts it).
void peakHeap(benchmark::State& state, const hostile_links::Shape& shape) {
    const std::string link = shape.make(1 << 20);
    std::size_t most = 0, message = 0;
    for (auto _ : state) {
        const std::size_t before = heap::live;
        heap::peak = before;
        {
            auto result = ParseBranchletURI(link);
            message = result ? 0 : result.error().message.size();
            benchmark::DoNotOptimize(result);
        }
        most = std::max(most, heap::peak - before);
    }
    state.counters["peak_bytes"] = static_cast<double>(most);
    state.counters["message_bytes"] = static_cast<double>(message);
}

const bool registered = [] {
    for (const auto& shape : hostile_links::kShapes)
        benchmark::RegisterBenchmark((std::string("peakHeap/") + shape.name).c_str(), peakHeap, shape)->Iterations(3);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
