#!/bin/bash
# Measures, in one run and side by side, what the user waits for, and
# rewrites docs/performance.md (everything from the heading
# "## The link page (WebAssembly)" to the end of that file is kept as it is):
#   - whole-process time of Branchlet.exe under wine, each path against a
#     floor program, in interleaved pairs (A B A B ...): the median of the
#     per-pair ratios, with their spread;
#   - the peak working set of the Branchlet process itself and of the floor,
#     read by tests/tools/peak_memory.cpp at the process's exit;
#   - ParseBranchletURI per call (Google Benchmark) against Go's net/url
#     url.Parse + Query on the same links (bench/go), in alternating rounds;
#   - the heap one parse of a 1 MiB link of each hostile shape holds at its
#     most, beside the message of a refused one;
#   - size and import table of the stripped exe.
# The measuring is in bench/startup.py, the page's text in bench/report.py.
# About four minutes on an idle machine. PAIRS (default 40) sets the number
# of pairs per path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
pairs=${PAIRS:-40}

scripts/deps.sh bench
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
cmake --build "$out/native" --target uri_bench heap_bench >/dev/null
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet floor recorder simulated_steam fakesteam msgbox_driver peak_memory \
  desktop_keeper wineprefix >/dev/null

w=$out/windows
# The figures and the simulated Steam client's folder go to the build's
# scratch folder, beside the tests' prefix (tests/windows.cmake).
bench="$(dirname "$("$w/wine.sh" --prefix)")/bench ü"
rm -rf "$bench"
mkdir -p "$bench"

# Go's side: the standard library only, built offline with its caches in
# the build tree.
export GOPATH=$out/go/path GOCACHE=$out/go/cache GOFLAGS= GOPROXY=off GOTOOLCHAIN=local
go build -o "$out/go/urlbench" bench/go/urlbench.go

# Parser rounds, C++ and Go alternating in short runs, so that a drift of
# this shared machine falls on both alike; each round gives a ratio.
parser_round() {  # <name> <filter> <seconds> <round>
  "$out/native/bench/uri_bench" --benchmark_filter="$2" --benchmark_min_time="$3" \
    --benchmark_format=json >"$bench/cpp-$1-$4.json" 2>/dev/null
  "$out/go/urlbench" -filter "$2" -benchtime "${3}s" >"$bench/go-$1-$4.json"
}
for round in 1 2 3 4 5 6 7; do parser_round typical '^typical' 0.2 "$round"; done
for round in 1 2 3 4 5; do parser_round long '^longHostileLink/.*/1048576$' 0.1 "$round"; done
"$out/native/bench/heap_bench" --benchmark_format=json >"$bench/heap.json" 2>/dev/null

# The timed runs start wine the way the tests do, through the build's
# wine.sh, in worker 0's prefix (the one outside the test lane's worker
# pool) with a session of its own.
wine=$w/wine.sh
"$wine" --start-session 0
trap '"$wine" --stop-session 0' EXIT
"$wine" "$w/simulated_steam.exe" publish "$("$wine" --winpath "$bench/steam")" current=beta installed=570 'beta=beta|b|0|1'

# Interleaved pairs, timed from start to end of the program's own process
# (wine64 runs a Windows program in one Linux process); a box is answered
# by the box driver, started before the program and not timed.
python3 bench/startup.py "$bench" "$pairs" "$w" 'invalid Steam AppID "abc"'

size=$(stat -c %s "$w/Branchlet.exe")
imports=$(x86_64-w64-mingw32-objdump -p "$w/Branchlet.exe" | sed -n 's/.*DLL Name: //p' | paste -sd, -)

# The section another page owns, from its heading to the end, stays as it is.
kept=$bench/kept-section.md
: >"$kept"
if grep -q '^## The link page (WebAssembly)' docs/performance.md 2>/dev/null; then
  sed -n '/^## The link page (WebAssembly)/,$p' docs/performance.md >"$kept"
fi

python3 bench/report.py "$bench" "$size" "$imports" "$pairs" >"$bench/performance.md"

if [ -s "$kept" ]; then
  printf '\n' >>"$bench/performance.md"
  cat "$kept" >>"$bench/performance.md"
fi
cp "$bench/performance.md" docs/performance.md
cat docs/performance.md
