#!/bin/bash
# Every test lane, in one command:
#   1. native build of the portable units, GoogleTest (plus the check that
#      the Unicode tables match the installed UCD);
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. a bounded libFuzzer run on the link parser, and a benchmark smoke run;
#   4. the Windows build of everything, run under wine 64-bit in the build's
#      private prefix with a persistent wineserver;
#   5. a second clean build that must give a byte-identical Branchlet.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
jobs=$(nproc)

scripts/deps.sh test

echo "== native"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
cmake --build "$out/native"
ctest --test-dir "$out/native" -j"$jobs" --output-on-failure

echo "== native, ASan + UBSan"
cmake -S . -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANCHLET_SANITIZE=ON >/dev/null
cmake --build "$out/sanitize"
ctest --test-dir "$out/sanitize" -j"$jobs" --output-on-failure

echo "== fuzz (bounded) and benchmark smoke run"
cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DBRANCHLET_FUZZ=ON >/dev/null
cmake --build "$out/fuzz"
mkdir -p "$out/fuzz/corpus"
"$out/fuzz/fuzz/uri_fuzz" -max_total_time=30 -runs=2000000 -print_final_stats=1 \
  "$out/fuzz/corpus" fuzz/corpus 2>"$out/fuzz/fuzz.log" || { tail -40 "$out/fuzz/fuzz.log"; exit 1; }
grep -E '^stat::number_of_executed_units' "$out/fuzz/fuzz.log"
"$out/native/bench/uri_bench" --benchmark_min_time=0.01 >/dev/null

echo "== Windows, under wine"
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows"
export WINEPREFIX="$out/windows/wineprefix"
. scripts/wine-session.sh
server_log=$out/windows/wineserver.log
: >"$server_log"
start_wine_session "$out/windows/desktop_keeper.exe" "$server_log"
trap stop_wine_session EXIT
# No second tries: a test that fails once fails the run. What wineserver
# said during the run is shown with the failures.
ctest --test-dir "$out/windows" -j"$jobs" --output-on-failure || {
  [ -s "$server_log" ] && { echo "wineserver said:"; cat "$server_log"; }
  exit 1
}

echo "== web page, in Chromium"
scripts/web.sh

echo "== reproducible Branchlet.exe"
rm -rf "$out/repro"
cmake -S . -B "$out/repro" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DBRANCHLET_TESTS=OFF >/dev/null
cmake --build "$out/repro" --target Branchlet >/dev/null
a=$(sha256sum "$out/windows/Branchlet.exe" | cut -d' ' -f1)
b=$(sha256sum "$out/repro/Branchlet.exe" | cut -d' ' -f1)
echo "Branchlet.exe sha256 $a"
if [ "$a" != "$b" ]; then
  echo "two clean builds differ: $a vs $b" >&2
  exit 1
fi
echo "Reproducible: two clean builds gave the same Branchlet.exe"

# ---- the release script ------------------------------------------------------
# scripts/release.sh without a certificate, with a throwaway self-signed
# one (signed, verified, run under wine) and with a wrong password.
echo "== release script"
tests/release_test.sh
