#!/bin/bash
# Every test lane, in one command. Each lane builds in its own folder under
# BUILD_ROOT (default: build/) and runs its tests through ctest; every test
# runs once, and a test that fails once fails the run.
#   native: the portable units built for Linux, GoogleTest, the checks that
#     the Unicode tables match the installed UCD and the icon its drawing,
#     and a smoke run of the parser benchmark (fast, and the first place a
#     logic fault shows);
#   linux: the real Linux branchlet on a private desktop (its own HOME, XDG
#     folders and D-Bus session): install, links through xdg-open and gio
#     open, the simulated steamclient.so, hostile files, uninstall
#     (tests/linux/desktop_test.sh), once the native lane is done;
#   dialog: the Linux box, the GTK dialog, under Xvfb read through the
#     accessibility bus as a screen reader reads it and answered with real
#     input (XTEST), and under a headless Wayland compositor; the whole road
#     with the question answered in it, through the real program installed
#     on a private desktop (tests/linux/road_test.py); the one-link lock
#     (tests/linux/dialog_test.py, link_turn_test.cpp);
#   sanitize: the same tests in a Debug build with ASan and UBSan, for
#     memory and undefined-behaviour faults;
#   fuzz: bounded libFuzzer runs on the link parser (links are hostile
#     input) and on the reader of registry.vdf;
#   windows: everything cross-built with mingw-w64 and run under wine
#     64-bit, the real Branchlet.exe with its real boxes, registry and
#     shell (CTest starts and stops the wine session itself, so
#     `ctest --test-dir build/windows -R <name>` runs one test alone);
#   web: the WebAssembly build of the link code, tested in Chromium
#     (scripts/web.sh);
#   question: the question box on a 1024x600 screen, wine's X11 driver under
#     Xvfb (scripts/question-pictures.sh), for what a headless box cannot
#     show: greyed buttons, each line on one row, a box moved off the screen,
#     real keys and clicks (SendInput) after the pause, long error boxes whole
#     on the screen;
#   repro: a second clean build of Branchlet.exe must give the same bytes;
#   release: the release script, unsigned, signed with a throwaway
#     certificate (verified, run under wine), and a wrong password refused.
# The lanes run side by side, each with its output in logs/<lane>.log under
# BUILD_ROOT; a lane that needs another one's build starts once that lane is
# done. At the end each lane's wall time is printed, and a failed lane's log.
#
# A new lane is one function, lane_<name>, and one `start <name> [<lane it
# needs>...]` line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
jobs=$(nproc)
# Builds side by side share the machine: the Windows build, which the most
# lanes wait for, gets every core, the others half of them each.
half=$(( jobs > 3 ? jobs / 2 : 2 ))
logs=$out/logs

# Packages first, one apt at a time, before the lanes start.
for set in test web demo release dialog; do scripts/deps.sh "$set"; done
rm -rf "$logs"
mkdir -p "$logs"

lane_native() {
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
  cmake --build "$out/native" -j"$half"
  ctest --test-dir "$out/native" -j"$jobs" --output-on-failure -LE desktop
  "$out/native/bench/uri_bench" --benchmark_min_time=0.01 >/dev/null
  "$out/native/bench/heap_bench" >/dev/null
}

lane_linux() { ctest --test-dir "$out/native" --output-on-failure -L desktop; }

lane_dialog() {
  cmake -S . -B "$out/dialog" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_LINUX_DESKTOP_TESTS=ON >/dev/null
  cmake --build "$out/dialog" -j"$half"
  ctest --test-dir "$out/dialog" -j"$jobs" -L dialog --output-on-failure
}

lane_sanitize() {
  cmake -S . -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANCHLET_SANITIZE=ON >/dev/null
  cmake --build "$out/sanitize" -j"$half"
  ctest --test-dir "$out/sanitize" -j"$jobs" --output-on-failure
}

lane_fuzz() {
  cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DBRANCHLET_FUZZ=ON >/dev/null
  cmake --build "$out/fuzz" -j"$half"
  mkdir -p "$out/fuzz/corpus"
  "$out/fuzz/fuzz/uri_fuzz" -max_total_time=30 -runs=2000000 -print_final_stats=1 \
    "$out/fuzz/corpus" fuzz/corpus 2>"$out/fuzz/fuzz.log" || { tail -40 "$out/fuzz/fuzz.log"; return 1; }
  grep -E '^stat::number_of_executed_units' "$out/fuzz/fuzz.log"
  mkdir -p "$out/fuzz/vdf-corpus"
  "$out/fuzz/fuzz/vdf_fuzz" -max_total_time=10 -print_final_stats=1 "$out/fuzz/vdf-corpus" \
    2>"$out/fuzz/vdf_fuzz.log" || { tail -40 "$out/fuzz/vdf_fuzz.log"; return 1; }
}

lane_windows_build() {
  cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
  cmake --build "$out/windows" -j"$jobs"
}

lane_windows() {
  # Each test in a wine worker of its own (tests/windows.cmake), as many at
  # once as there are workers; what wineserver said during the run is shown
  # with the failures.
  local workers
  workers=$(sed -n 's/^BRANCHLET_WINE_WORKERS:STRING=//p' "$out/windows/CMakeCache.txt")
  ctest --test-dir "$out/windows" -j"${workers:-$jobs}" --output-on-failure || {
    "$out/windows/wine.sh" --server-log | sed '1s/^/wineserver said:\n/'
    return 1
  }
}

lane_web() { scripts/web.sh; }

lane_question() { scripts/question-pictures.sh --no-pictures; }

lane_repro_build() {
  rm -rf "$out/repro"
  cmake -S . -B "$out/repro" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DBRANCHLET_TESTS=OFF >/dev/null
  cmake --build "$out/repro" -j"$half" --target Branchlet >/dev/null
}

lane_repro() {
  local a b
  a=$(sha256sum "$out/windows/Branchlet.exe" | cut -d' ' -f1)
  b=$(sha256sum "$out/repro/Branchlet.exe" | cut -d' ' -f1)
  echo "Branchlet.exe sha256 $a"
  if [ "$a" != "$b" ]; then
    echo "two clean builds differ: $a vs $b" >&2
    return 1
  fi
  echo "Reproducible: two clean builds gave the same Branchlet.exe"
}

lane_release() { tests/release_test.sh; }

seconds_since() {  # <date +%s%N>
  local ms=$(( ($(date +%s%N) - $1) / 1000000 ))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

# start <lane> [<lane it needs>...]: runs lane_<lane> in the background once
# the lanes it needs have passed (and not at all when one of them failed),
# its output to its log, and leaves its wall time and status beside the log.
lanes=()
start() {
  local lane=$1
  shift
  lanes+=("$lane")
  (
    for needed in "$@"; do
      until [ -e "$logs/$needed.result" ]; do sleep 0.5; done
      if [ "$(cut -d' ' -f2 "$logs/$needed.result")" != 0 ]; then
        echo "not run: $needed failed" >"$logs/$lane.log"
        printf '0 skipped\n' >"$logs/$lane.result"
        exit 0
      fi
    done
    begin=$(date +%s%N)
    # Not on the left of ||, where bash would not stop the lane at its
    # first failing command.
    set +e
    (set -e; "lane_$lane") >"$logs/$lane.log" 2>&1 </dev/null
    status=$?
    printf '%s %s\n' "$(seconds_since "$begin")" "$status" >"$logs/$lane.result"
  ) &
}

begin=$(date +%s%N)
start windows_build
start native
start linux native
start dialog
start sanitize
start fuzz
start web
start repro_build
start windows windows_build
start question windows_build
start release windows_build
start repro windows_build repro_build
wait
total=$(seconds_since "$begin")

failed=()
for lane in "${lanes[@]}"; do
  read -r seconds status <"$logs/$lane.result"
  if [ "$status" != 0 ]; then
    failed+=("$lane")
    [ "$status" = skipped ] && continue
    echo "== $lane failed (status $status); its log, $logs/$lane.log:"
    cat "$logs/$lane.log"
  fi
done
echo "== wall time of each lane (side by side; logs in $logs)"
for lane in "${lanes[@]}"; do
  read -r seconds status <"$logs/$lane.result"
  case "$status" in
    0) state=passed ;;
    skipped) state="not run ($(cut -d' ' -f3 "$logs/$lane.log") failed)" ;;
    *) state=FAILED ;;
  esac
  printf '  %-14s %7.1f s  %s\n' "$lane" "$seconds" "$state"
done
printf '  %-14s %7.1f s\n' total "$total"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
fi
echo "lanes: $((${#lanes[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
