"""Writes docs/performance.md's text, to standard output, from the figures
scripts/bench.sh gathered in <bench folder>.

    report.py <bench folder> <exe size> <imports> <pairs>
"""
import json, statistics, sys
bench, size, imports, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]

print("# Performance\n")
print("Measured by `scripts/bench.sh` in one run, on the machine that ran it, under")
print("wine 8 with a persistent wineserver. The floor is a do-nothing GUI program")
print("built with the release flags (`tests/tools/floor.cpp`: what starting a")
print("process costs before Branchlet does anything), or the same program making")
print("the one shell call of the link path, or showing the same error box.\n")

print("## Start-up, against the floor\n")
print(f"Each path and its floor ran in {pairs} interleaved pairs (A B, then B A, and so on,")
print("after three warm-up pairs), so that a drift of the machine falls on both")
print("alike. The ratio is taken pair by pair; the table gives the median of those")
print("ratios and the middle half of them (first to third quartile), with the")
print("median times themselves. The CPU time is the user plus system time of the")
print("program's own process. Each program starts as the tests start it, through the")
print("build's `wine.sh` (a shell and the fixed address-space layout before wine64).\n")
print("| path | floor | ratio, median of pairs | middle half of the ratios | median | floor's median | CPU ratio |")
print("|---|---|---|---|---|---|---|")
floors = {"inspect, invalid AppID": "start and end", "inspect, simulated Steam": "start and end",
          "inspect, Steam's library missing": "start and end",
          "link without branch": "shell open of steam://run/570",
          "refused link, error box": "the same error box"}
for row in json.load(open(f"{bench}/startup.json")):
    s = row["samples"]
    ratios = [a[0] / b[0] for a, b in s]
    cpu = [a[1] / b[1] for a, b in s if b[1] > 0]
    lo, mid, hi = quartiles(ratios)
    print(f"| {row['name']} | {floors[row['name']]} | {mid:.2f} | {lo:.2f} to {hi:.2f} |"
          f" {statistics.median(a[0] for a, _ in s) * 1000:.1f} ms | {statistics.median(b[0] for _, b in s) * 1000:.1f} ms |"
          f" {statistics.median(cpu):.2f} |")
print("\nThe error-box path ends when the box driver (`tests/tools/msgbox_driver.cpp`),")
print("which looks for a box every 20 ms, has pressed OK; its floor shows the same")
print("box (title, text, icon) and is answered the same way.\n")

print("## Peak memory of the process\n")
print("The peak working set of the program's own process, read at its exit by")
print("`tests/tools/peak_memory.cpp`, which starts it as its debugger and reads")
print("`PROCESS_MEMORY_COUNTERS.PeakWorkingSetSize` when the process reaches")
print("ntdll's `RtlExitUserProcess` (under wine the counters of a process that")
print("has ended are all zero). Checked under wine with a program that fills")
print("64 MiB: it reads about 71 MiB for that program, while its own peak stays")
print("about 7 MiB. Median of three runs; wine's own libraries in the process are")
print("part of every figure.\n")
print("| path | Branchlet | floor |")
print("|---|---|---|")
for name, (a, b) in json.load(open(f"{bench}/peaks.json")).items():
    print(f"| {name} | {a:,} KiB | {b:,} KiB |")

print("\n## The link parser against Go's net/url\n")
print("`ParseBranchletURI` per call (Google Benchmark, `build/native/bench/uri_bench`)")
print("against Go's `url.Parse` followed by `Query` on the same links")
print("(`bench/go/urlbench.go`, Debian's Go), each a mean over a short run, the two")
print("alternating: seven rounds for the typical links, five for the long ones.")
print("The ratio is taken round by round; the table gives the median ratio and")
print("the median times. A link that Go refuses costs Go its parse and the text")
print("of its error, as a refusal costs Branchlet its message.\n")
print("| benchmark | Branchlet | Go | ratio, median of rounds | ratios, lowest to highest |")
print("|---|---|---|---|---|")
def load(kind, rounds):
    cpp, go = {}, {}
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{bench}/cpp-{kind}-{r}.json"))["benchmarks"]:
            if b.get("run_type") == "aggregate" or "BigO" in b["name"] or "RMS" in b["name"]:
                continue
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            cpp.setdefault(b["name"], []).append(b["real_time"] * scale)
        for line in open(f"{bench}/go-{kind}-{r}.json"):
            g = json.loads(line)
            go.setdefault(g["name"], []).append(g["ns_per_op"])
    return cpp, go
worst_typical = 0
worst_long = 0
for kind, rounds in (("typical", 7), ("long", 5)):
    cpp, go = load(kind, rounds)
    for name in cpp:
        ratios = [c / g for c, g in zip(cpp[name], go[name])]
        ratio = statistics.median(ratios)
        if kind == "typical":
            worst_typical = max(worst_typical, ratio)
        else:
            worst_long = max(worst_long, ratio)
        print(f"| `{name}` | {statistics.median(cpp[name]):,.0f} ns | {statistics.median(go[name]):,.0f} ns |"
              f" {ratio:.2f} | {min(ratios):.2f} to {max(ratios):.2f} |")
print(f"\nOn the typical links the parser takes at most {worst_typical:.2f} times as long as Go (median of rounds),")
print(f"on the 1 MiB links of every shape at most {worst_long:.2f} times. The shapes (`bench/hostile_links.h`,")
print("built the same way by `bench/go/urlbench.go`): `many_params`, many query pieces;")
print("`path_separators`, a long path of escaped separators; `refused_padded`, white")
print("space around a link that fails only at its end; `args_blanks`, launch")
print("arguments of `+` only; `args_escaped_blanks`, `%20` runs then a word;")
print("`args_escapes`, escapes only; `args_long`, accepted arguments of words,")
print("escapes and blanks; `branch_padded`, a branch padded with `%20` on both")
print("sides; `branch_refused`, `path_branch_refused` and `appid_refused`, a long")
print("branch in the query, a long branch in the path and a long AppID, each")
print("quoted in its message. Every shape costs time in proportion to its length.\n")
heap = {b["name"]: b for b in json.load(open(f"{bench}/heap.json"))["benchmarks"]}
print("The most heap that one parse of a 1 MiB link of each shape holds at once (a")
print("counting `operator new`, `build/native/bench/heap_bench`), beside the length")
print("of the message of a refused one:\n")
print("| 1 MiB link | outcome | peak heap | message | peak beyond the message |")
print("|---|---|---|---|---|")
worst_accepted = worst_refused = 0
def bytes_(n):
    return f"{n:,} byte" + ("" if n == 1 else "s")
for name, b in heap.items():
    shape = name.split("/")[1]
    peak, message = int(b["peak_bytes"]), int(b["message_bytes"])
    if message:
        worst_refused = max(worst_refused, peak - message)
    else:
        worst_accepted = max(worst_accepted, peak)
    outcome = "refused" if message else "accepted"
    print(f"| `{shape}` | {outcome} | {bytes_(peak)} | {bytes_(message)} | {bytes_(peak - message)} |")
print(f"\nWorst cases: an accepted link holds at most {worst_accepted:,} bytes; a refused one at")
print(f"most {worst_refused:,} bytes beyond its message (the bound: 16 KiB, 16,384 bytes, for each).")
print("No piece of a link is held decoded whole: path segments and query values stay")
print("views into the link, their white space is trimmed on the escaped text, and")
print("only a piece short enough to be an AppID or a branch name (192 bytes as")
print("written) is decoded; `args` is decoded only as far as its 512-byte cut")
print("(beyond it, only whether anything but white space follows is read). An")
print("accepted link thus holds the one buffer of its launch arguments and a short")
print("branch name. A refused link's message shows the value it names (or the whole")
print("link) within a line of a question, its start and its end with the count of")
print("characters left out between them; a long value is read in parts for that, its")
print("first and last characters kept and the rest only counted.\n")

print("## Size\n")
print(f"The stripped `Branchlet.exe` is {size:,} bytes ({size / 1024:.1f} KiB) and imports only {imports}; its")
print("budget (`tests/check_exe_budget.cmake`) is 98,304 bytes (96 KiB). What each")
print("step saved, measured on the exe by building it before and after the step:\n")
print("| step | exe after it | saved |")
print("|---|---|---|")
steps = [
    ("starting point (exceptions on, -Os)", 292864),
    ("`-fno-exceptions`, with fail-fast replacements for libstdc++'s `__throw_*` helpers, the terminate handler, `operator new`'s failure path and `abort` (`src/windows/noexcept_runtime.cpp`)", 120832),
    ("link-time optimisation", 108544),
    ("`-Oz` in place of `-Os`", 108032),
    ("icon images as PNG (same five sizes, same pixels; `tools/make_icon.py --check`)", 75776),
    ("packed Unicode tables (same answer for every code point; the generator checks its output)", 69632),
    ("the one-pass link parser (adds code: decodes only what it needs)", 70656),
    ("own entry point in place of mingw-w64's start-up code (`src/windows/startup.cpp`)", 64000),
    # What the program does now, on top of those steps: measured, not fixed.
    ("the program's later features (adds code): the questions' display rule, one link at a time, the link from the raw command line, console output at a prompt, help and version, the friendly name and the Settings entry", 70144),
    ("the question box's guards (the pause, whole lines, the screen check, the turn holder's box), the ASCII display and its line limit, the bounded wait for the turn, one reading of the command line (adds code; the manifest is written without indentation and the box's procedures are bound from one table)", 73728),
    ("the launch plan, the owners and typed slots, Steam's prompt in front, and `--check` (adds code)", size),
]
prev = None
for what, after in steps:
    print(f"| {what} | {after:,} | {'' if prev is None else f'{prev - after:,}'} |")
    prev = after
print("\nThe x64 unwind tables (`.pdata`, `.xdata`) stay: a crash report needs them")
print("to show the stack. Every fail-fast path ends in `__fastfail`, which goes")
print("straight to Windows Error Reporting.\n")

print("## Where the time goes\n")
print("- Start-up: nothing runs before the entry but the pseudo-relocation pass,")
print("  msvcrt's argument vector and the (empty) constructor list. The lazily")
print("  bound procedures and the validation rules are constant data, no library")
print("  is loaded at start-up, and advapi32, user32 and shell32 are loaded only by")
print("  the step that calls them. `--inspect x` (start, check, a line on standard")
print("  error) does nothing else: its ratio to the floor is the measure of what")
print("  the program adds to a process start.")
print("- The inspect path adds to the floor: loading advapi32, two registry reads,")
print("  two environment variables, and the load of the Steam client library, here")
print("  the simulated one (a test build of ours, statically linked and unstripped,")
print("  which journals every call to a file). The row with the library missing")
print("  leaves out that load and shows Branchlet's own work on the path.")
print("- The link path is one shell call; its floor makes the same call. The shell")
print("  looks up the steam:// association and starts its handler before it")
print("  returns, which is most of the time on both sides.")
print("- The error-box path loads user32 and shows the box; most of its time is")
print("  the box itself and the driver's answer, the same on both sides.")
