// ParseBranchletURI and encodeSteamArgs per call, on typical links and on
// long hostile ones (every shape of hostile_links.h), which report their
// complexity in N.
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

void longHostileLink(benchmark::State& state, const hostile_links::Shape& shape) {
    const std::string link = shape.make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseBranchletURI(link));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
const bool registered = [] {
    for (const auto& shape : hostile_links::kShapes)
        benchmark::RegisterBenchmark((std::string("longHostileLink/") + shape.name).c_str(), longHostileLink, shape)
            ->RangeMultiplier(16)
            ->Range(1 << 10, 1 << 20)
            ->Complexity(benchmark::oN);
    return true;
}();

void encodeArgs(benchmark::State& state) {
    const std::string args = "-novid -console +exec autoexec.cfg \xC3\xA9";
    for (auto _ : state) benchmark::DoNotOptimize(encodeSteamArgs(args));
}
BENCHMARK(encodeArgs);

}  // namespace

BENCHMARK_MAIN();
