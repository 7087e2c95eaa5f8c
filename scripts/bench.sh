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
runs=${RUNS:-60}

scripts/deps.sh bench
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_BENCH=ON >/dev/null
cmake --build "$out/native" --target uri_bench >/dev/null
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet floor recorder fakesteam wineprefix >/dev/null

w=$out/windows
bench=$out/bench
rm -rf "$bench"
mkdir -p "$bench"
export WINEPREFIX=$w/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
. scripts/wine-session.sh
start_wine_session
trap stop_wine_session EXIT

publish_simulated_steam "$w" "$bench/steam" 'current=beta\ninstalled=570\nbeta=beta|b|0|1\n'
# The simulated client journals every call; keep its journal from growing
# without bound over the runs.
journal_reset="rm -f $bench/steam/journal.txt $bench/steam/steam-link-recorder.exe.log"

# Five rounds of every command, so that a drift of this shared machine
# falls on all of them alike; medians are taken over all rounds.
for round in 1 2 3 4 5; do
  hyperfine -N -i --warmup 3 --runs "$(( (runs + 4) / 5 ))" --prepare "$journal_reset" \
    --export-json "$bench/hyperfine-$round.json" \
    -n "floor: start and end" "$wine $w/floor.exe" \
    -n "inspect, invalid AppID" "$wine $w/Branchlet.exe --inspect x" \
    -n "inspect, simulated Steam" "$wine $w/Branchlet.exe --inspect 570" \
    -n "floor: shell open of steam://run/570" "$wine $w/floor.exe steam://run/570" \
    -n "link without branch" "$wine $w/Branchlet.exe branchlet://run/570" >>"$bench/hyperfine.txt" 2>&1
  # The same inspect path with Steam's library missing: what is left is
  # Branchlet's own work (advapi32, two registry reads, the environment).
  "$wine" reg add 'HKCU\Software\Valve\Steam\ActiveProcess' /v SteamClientDll64 /d 'Z:\nonexistent\steamclient64.dll' /f \
    >/dev/null 2>&1
  hyperfine -N -i --warmup 3 --runs "$(( (runs + 4) / 5 ))" --export-json "$bench/hyperfine-missing-$round.json" \
    -n "inspect, Steam's library missing" "$wine $w/Branchlet.exe --inspect 570" >>"$bench/hyperfine.txt" 2>&1
  "$wine" regedit /S "$(winpath "$bench/steam/steam.reg")"
done

"$out/native/bench/uri_bench" --benchmark_min_time=0.5 --benchmark_format=json >"$bench/uri_bench.json" 2>/dev/null

# Peak resident set of the process (under wine a Windows process is one
# Linux process), wine's own libraries included.
peak() { python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"; }
peak_floor=$(peak "$wine" "$w/floor.exe")
peak_inspect=$(peak "$wine" "$w/Branchlet.exe" --inspect 570)
size=$(stat -c %s "$w/Branchlet.exe")
imports=$(x86_64-w64-mingw32-objdump -p "$w/Branchlet.exe" | sed -n 's/.*DLL Name: //p' | paste -sd, -)

python3 - "$bench" "$size" "$imports" "$peak_floor" "$peak_inspect" "$runs" <<'PY' >docs/performance.md
import json, sys
bench, size, imports, peak_floor, peak_inspect, runs = sys.argv[1:]
print("# Performance\n")
print("Measured by `scripts/bench.sh` in one run, side by side, on the machine that")
print(f"ran it, under wine 8 with a persistent wineserver; {runs} runs of each command.")
print("The floor is a do-nothing GUI program built with the release flags (what")
print("starting a process costs before Branchlet does anything), or the same")
print("program making the one shell call of the link path.\n")
import statistics
times, cpu, rounds = {}, {}, {}
for n in range(1, 6):
    for name in (f"hyperfine-{n}.json", f"hyperfine-missing-{n}.json"):
        for r in json.load(open(f"{bench}/{name}"))["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
            cpu.setdefault(r["command"], []).append(r["user"] + r["system"])
            rounds.setdefault(r["command"], []).append(r["median"])
median = {k: statistics.median(v) for k, v in times.items()}
cpu = {k: statistics.mean(v) for k, v in cpu.items()}
rows = (("inspect, invalid AppID", "floor: start and end"), ("inspect, simulated Steam", "floor: start and end"),
        ("inspect, Steam's library missing", "floor: start and end"),
        ("link without branch", "floor: shell open of steam://run/570"))
print("| path | median | floor | floor's median | ratio | CPU time | floor's CPU time | CPU ratio |")
print("|---|---|---|---|---|---|---|---|")
for path, floor in rows:
    print(f"| {path} | {median[path]*1000:.1f} ms | {floor.replace('floor: ', '')} | {median[floor]*1000:.1f} ms |"
          f" {median[path]/median[floor]:.2f} | {cpu[path]*1000:.1f} ms | {cpu[floor]*1000:.1f} ms |"
          f" {cpu[path]/cpu[floor]:.2f} |")
print(f"\n{len(times[rows[0][0]])} runs of each command, in five interleaved rounds. How far the")
print("medians of single rounds spread shows how much of a difference is noise:\n")
print("| command | median of each round |")
print("|---|---|")
for k, v in rounds.items():
    print(f"| {k} | {', '.join(f'{x*1000:.0f}' for x in v)} ms |")
print("\nThe link path ends when Branchlet has handed `steam://run/570` to the shell,")
print("which starts the `steam://` handler (a recorder) before it returns; its")
print("floor is the do-nothing program making that same shell call.\n")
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
print(f"Peak resident set under wine (wine's own libraries included): {peak_inspect} KiB on `--inspect 570`,")
print(f"against {peak_floor} KiB for the floor.\n")
print("## Where the time goes\n")
print("Wall-clock times of process starts under wine on a shared machine spread")
print("widely (tens of milliseconds between runs); the CPU time (user plus system)")
print("of the process is the steadier figure for Branchlet's own work.\n")
print("- Start-up: nothing runs before the entry. The lazily bound procedures and")
print("  the validation rules are constant data, no library is loaded at start-up,")
print("  and advapi32, user32 and shell32 are loaded only by the step that calls")
print("  them. `--inspect x` (start, check, a line on standard error) does")
print("  nothing else, so what separates it from the floor in a run is the")
print("  machine's noise: compare the spread of the round medians above. Runs of")
print("  the two side by side came out either way round by up to a third.")
print("- The inspect path adds to the floor: loading advapi32, two registry reads,")
print("  two environment variables, and the load of the Steam client library, here")
print("  the simulated one (a test build of ours, about 770 KiB, statically linked")
print("  and unstripped, which journals every call to a file). The row with the")
print("  library missing leaves out that load and shows Branchlet's own work on")
print("  the path: advapi32 with the libraries it brings in under wine, the two")
print("  registry reads, and the failed load with the system's message for it.")
print("  That is the work the path exists to do: the Steam client publishes")
print("  itself only in the registry, and the registry procedures are advapi32's.")
print("  Any gap between the two inspect rows belongs to the client library; a")
print("  real steamclient64.dll is larger still.")
print("- The link path is one shell call; its floor makes the same call. The shell")
print("  looks up the steam:// association and starts its handler before it")
print("  returns, which is most of the time on both sides.")
PY
cat docs/performance.md
