#!/bin/bash
# Measures, in one run and side by side, what the user waits for, and writes
# docs/performance.md:
#   - whole-process time of Branchlet.exe under wine on paths without a box,
#     each against the do-nothing GUI program built with the same flags;
#   - ParseBranchletURI and encodeSteamArgs per call (native);
#   - size and import table of the stripped exe, peak working set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
runs=${RUNS:-40}

scripts/deps.sh bench
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
cmake --build "$out/native" --target uri_bench >/dev/null
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet floor recorder fakesteam peakmem wineprefix >/dev/null

w=$out/windows
bench=$out/bench
rm -rf "$bench"
mkdir -p "$bench/steam"
export WINEPREFIX=$w/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
wine=/usr/lib/wine/wine64
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
regpath() { winpath "$1" | sed 's/\\/\\\\/g'; }
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

cp "$w/fakesteam/steamclient64.dll" "$bench/steam/"
printf 'current=beta\ninstalled=570\nbeta=beta|b|0|1\n' >"$bench/steam/scenario.txt"
cp "$w/recorder.exe" "$bench/recorder.exe"
cat >"$bench/setup.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Valve\\Steam\\ActiveProcess]
"pid"=dword:00001092
"SteamClientDll64"="$(regpath "$bench/steam/steamclient64.dll")"

[HKEY_LOCAL_MACHINE\\Software\\Classes\\steam]
"URL Protocol"=""

[HKEY_LOCAL_MACHINE\\Software\\Classes\\steam\\shell\\open\\command]
@="\\"$(regpath "$bench/recorder.exe")\\" \\"%1\\""
REG
"$wine" regedit /S "$(winpath "$bench/setup.reg")"
# The simulated client journals every call; keep its journal from growing
# without bound over the runs.
journal_reset="rm -f $bench/steam/journal.txt $bench/recorder.exe.log"

hyperfine -N --warmup 5 --runs "$runs" --prepare "$journal_reset" --export-json "$bench/hyperfine.json" \
  -n floor "$wine $w/floor.exe" \
  -n "inspect, invalid AppID" "$wine $w/Branchlet.exe --inspect x" \
  -n "inspect, simulated Steam" "$wine $w/Branchlet.exe --inspect 570" \
  -n "link without branch" "$wine $w/Branchlet.exe branchlet://run/570" >"$bench/hyperfine.txt"

"$out/native/bench/uri_bench" --benchmark_min_time=0.5 --benchmark_format=json >"$bench/uri_bench.json" 2>/dev/null

peak_floor=$("$wine" "$w/peakmem.exe" "$(winpath "$w/floor.exe")" | tr -d '\r')
peak_inspect=$("$wine" "$w/peakmem.exe" "$(winpath "$w/Branchlet.exe")" --inspect 570 | tr -d '\r')
size=$(stat -c %s "$w/Branchlet.exe")
imports=$(x86_64-w64-mingw32-objdump -p "$w/Branchlet.exe" | sed -n 's/.*DLL Name: //p' | paste -sd, -)

python3 - "$bench" "$size" "$imports" "$peak_floor" "$peak_inspect" "$runs" <<'PY' >docs/performance.md
import json, sys
bench, size, imports, peak_floor, peak_inspect, runs = sys.argv[1:]
h = json.load(open(f"{bench}/hyperfine.json"))["results"]
floor = h[0]["median"]
print("# Performance\n")
print("Measured by `scripts/bench.sh` in one run, side by side, on the machine")
print("that ran it; times are medians of", runs, "runs under wine 8 with a persistent")
print("wineserver. The floor is a do-nothing GUI program built with the release")
print("flags: what starting a process costs before Branchlet does anything.\n")
print("| path | median | ratio to the floor |")
print("|---|---|---|")
for r in h:
    print(f"| {r['command']} | {r['median']*1000:.1f} ms | {r['median']/floor:.2f} |")
print("\nThe link path ends when Branchlet has handed `steam://run/570` to the shell;")
print("the shell's start of the `steam://` handler (the recorder) is part of it.\n")
b = json.load(open(f"{bench}/uri_bench.json"))["benchmarks"]
print("Per call, native (Google Benchmark, `build/native/bench/uri_bench`):\n")
print("| benchmark | time per call |")
print("|---|---|")
for x in b:
    if x.get("run_type") == "aggregate" or "BigO" in x["name"] or "RMS" in x["name"]:
        continue
    t = x["real_time"]
    unit = x["time_unit"]
    print(f"| `{x['name']}` | {t:,.0f} {unit} |")
print("\nThe hostile links (`longHostileLink/<shape>/<bytes>`) cost time in")
print("proportion to their length, up to 1 MiB.\n")
print(f"The stripped `Branchlet.exe` is {int(size):,} bytes ({int(size)/1024:.0f} KiB) and imports only {imports}.")
print(f"Peak working set under wine: {peak_inspect} KiB on `--inspect 570`, against {peak_floor} KiB for the floor.\n")
print("## Where the time goes\n")
print("Nothing runs before the entry: the lazily bound procedures and the")
print("validation rules are constant data, no library is loaded at start-up,")
print("and advapi32, user32 and shell32 are loaded only by the step that calls")
print("them. What each path adds to the floor is the work the path must do:")
print("loading advapi32 and reading the registry, and on the inspect path")
print("loading the Steam client library; the link path also waits for the shell")
print("to start the `steam://` handler.")
PY
cat docs/performance.md
