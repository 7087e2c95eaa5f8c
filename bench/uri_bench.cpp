// ParseBranchletURI and encodeSteamArgs per call, on typical links and on
// long hostile ones; the hostile shapes report their complexity in N, and
// peakHeap the most heap that one parse of a 1 MiB link holds at once.
// bench/go/urlbench.go runs Go's net/url on the same links.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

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

void typical(benchmark::State& state, const char* link) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseBranchletURI(link));
}
BENCHMARK_CAPTURE(typical, run_branch_args, "branchlet://run/570?branch=beta&args=-novid");
BENCHMARK_CAPTURE(typical, host_shape, "branchlet://570/beta");
BENCHMARK_CAPTURE(typical, refused_branch, "branchlet://run/570?branch=beta%20two");

std::string hostile(int shape, std::size_t n) {
    switch (shape) {
        case 0: {  // many query pieces, each decoded and kept
            std::string link = "branchlet://run/570?";
            while (link.size() < n) link += "args=%41+&";
            return link;
        }
        case 1: {  // a long path of escaped separators, split into many segments
            std::string link = "branchlet://run/570";
            while (link.size() < n) link += "%2Fa";
            return link;
        }
        default: {  // white space around a long link that fails only at its end
            std::string link(n / 4, ' ');
            link += "branchlet://run/570?args=";
            link += std::string(n / 2, 'x');
            link += std::string(n / 4, '\t');
            link += '\x01';
            return link;
        }
    }
}

void longHostileLink(benchmark::State& state) {
    const std::string link = hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseBranchletURI(link));
    state.SetComplexityN(state.range(1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(longHostileLink)->ArgsProduct({{0}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);
BENCHMARK(longHostileLink)->ArgsProduct({{1}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);
BENCHMARK(longHostileLink)->ArgsProduct({{2}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);

// One parse at a time: the heap it holds at its most, above what was live
// before it (the link itself is the caller's and not counted).
void peakHeap(benchmark::State& state) {
    const std::string link = hostile(static_cast<int>(state.range(0)), 1 << 20);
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
BENCHMARK(peakHeap)->DenseRange(0, 2)->Iterations(3);

void encodeArgs(benchmark::State& state) {
    const std::string args = "-novid -console +exec autoexec.cfg \xC3\xA9";
    for (auto _ : state) benchmark::DoNotOptimize(encodeSteamArgs(args));
}
BENCHMARK(encodeArgs);

}  // namespace

BENCHMARK_MAIN();
