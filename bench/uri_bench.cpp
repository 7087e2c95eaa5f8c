// ParseBranchletURI and encodeSteamArgs per call, on typical links and on
// long hostile ones; the hostile shapes report their complexity in N.
// bench/go/urlbench.go runs Go's net/url on the same links, and
// bench/heap_bench.cpp counts the heap of the long ones.
#include <benchmark/benchmark.h>

#include <string>

#include "hostile_links.h"
#include "uri.h"

namespace {

void typical(benchmark::State& state, const char* link) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseBranchletURI(link));
}
BENCHMARK_CAPTURE(typical, run_branch_args, "branchlet://run/570?branch=beta&args=-novid");
BENCHMARK_CAPTURE(typical, host_shape, "branchlet://570/beta");
BENCHMARK_CAPTURE(typical, refused_branch, "branchlet://run/570?branch=beta%20two");

void longHostileLink(benchmark::State& state) {
    const std::string link = hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseBranchletURI(link));
    state.SetComplexityN(state.range(1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(longHostileLink)->ArgsProduct({{0}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);
BENCHMARK(longHostileLink)->ArgsProduct({{1}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);
BENCHMARK(longHostileLink)->ArgsProduct({{2}, {1 << 10, 1 << 14, 1 << 17, 1 << 20}})->Complexity(benchmark::oN);

void encodeArgs(benchmark::State& state) {
    const std::string args = "-novid -console +exec autoexec.cfg \xC3\xA9";
    for (auto _ : state) benchmark::DoNotOptimize(encodeSteamArgs(args));
}
BENCHMARK(encodeArgs);

}  // namespace

BENCHMARK_MAIN();
