#!/bin/bash
# Every test lane, in one command. Each lane builds in its own folder under
# BUILD_ROOT (default: build/) and runs its tests through ctest; every test
# runs once, and a test that fails once fails the run.
#   1. native: the portable units built for Linux, GoogleTest, and the
#      checks that the Unicode tables match the installed UCD and the icon
#      its drawing (fast, and the first place a logic fault shows);
#   1b. Linux desktop: the real Linux branchlet on a private desktop (its
#      own HOME, XDG folders and D-Bus session): install, links through
#      xdg-open and gio open, the simulated steamclient.so, hostile files,
#      uninstall (tests/linux/desktop_test.sh);
#   2. native, ASan + UBSan: the same tests in a Debug build with both
#      sanitizers, for memory and undefined-behaviour faults;
#   3. fuzz: bounded libFuzzer runs on the link parser (links are hostile
#      input) and on the reader of registry.vdf, and a smoke run of the
#      parser benchmark;
#   4. Windows: everything cross-built with mingw-w64 and run under wine
#      64-bit, the real Branchlet.exe with its real boxes, registry and
#      shell (CTest starts and stops the wine session itself, so
#      `ctest --test-dir build/windows -R <name>` runs one test alone);
#   5. web page: the WebAssembly build of the link code, tested in Chromium
#      (scripts/web.sh);
#   6. the question box on a 1024x600 screen: wine's X11 driver under Xvfb
#      (scripts/question-pictures.sh), for what a headless box cannot show:
#      greyed buttons, each line on one row, a box moved off the screen,
#      real keys and clicks (SendInput) after the pause, long error boxes
#      whole on the screen;
#   7. reproducible Branchlet.exe: a second clean build must give the same
#      bytes;
#   8. the release script: unsigned, signed with a throwaway certificate
#      (verified, run under wine), and a wrong password refused.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
jobs=$(nproc)

scripts/deps.sh test

echo "== native"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
cmake --build "$out/native"
ctest --test-dir "$out/native" -j"$jobs" --output-on-failure -LE desktop

echo "== Linux desktop"
ctest --test-dir "$out/native" --output-on-failure -L desktop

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
mkdir -p "$out/fuzz/vdf-corpus"
"$out/fuzz/fuzz/vdf_fuzz" -max_total_time=10 -print_final_stats=1 "$out/fuzz/vdf-corpus" \
  2>"$out/fuzz/vdf_fuzz.log" || { tail -40 "$out/fuzz/vdf_fuzz.log"; exit 1; }
"$out/native/bench/uri_bench" --benchmark_min_time=0.01 >/dev/null

echo "== Windows, under wine"
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows"
# What wineserver said during the run is shown with the failures.
ctest --test-dir "$out/windows" -j"$jobs" --output-on-failure || {
  "$out/windows/wine.sh" --server-log | sed '1s/^/wineserver said:\n/'
  exit 1
}

echo "== web page, in Chromium"
scripts/web.sh

echo "== the question box on a 1024x600 screen"
scripts/question-pictures.sh --no-pictures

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

echo "== release script"
tests/release_test.sh
