"""What the user waits for: Branchlet.exe under wine against the floor.

    startup.py <bench folder> <pairs> <windows build folder> <refused link's message>

Writes <bench folder>/startup.json (interleaved pairs of whole-process
times) and peaks.json (peak working sets). The simulated Steam client must
be published in <bench folder>/steam and a wine session running; every
program starts through the build's wine.sh. Run by scripts/bench.sh.
"""
import json, os, subprocess, sys, time
bench, pairs, w, refused = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
wine = f"{w}/wine.sh"
journal = [f"{bench}/steam/journal.txt", f"{bench}/steam/recorder.exe.log"]

def run(args, box=False):
    for f in journal:
        if os.path.exists(f):
            os.remove(f)
    driver = None
    if box:
        driver = subprocess.Popen([wine, f"{w}/msgbox_driver.exe", "--click", "ok"], stdin=subprocess.DEVNULL,
                                  stdout=open(f"{bench}/driver.txt", "w"), stderr=subprocess.STDOUT)
    start = time.perf_counter()
    p = subprocess.Popen([wine] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    if driver:
        driver.wait()
        if "text:" not in open(f"{bench}/driver.txt").read():
            raise SystemExit(f"no box answered for {args}")
    return wall, usage.ru_utime + usage.ru_stime

def series(name, a, b, box=False, setup=None, teardown=None):
    if setup:
        setup()
    for _ in range(3):  # warm-up: the file cache, the server's state
        run(a, box), run(b, box)
    samples = []
    for i in range(pairs):
        first, second = (a, b) if i % 2 == 0 else (b, a)
        x, y = run(first, box), run(second, box)
        samples.append((x, y) if i % 2 == 0 else (y, x))
    if teardown:
        teardown()
    return {"name": name, "samples": samples}

def winpath(p):
    return "Z:" + p.replace("/", "\\")

floor = [f"{w}/floor.exe"]

# Steam's library missing: the published path made to point nowhere, and
# put back afterwards.
def point(dll):
    subprocess.run([wine, f"{w}/simulated_steam.exe", "point", dll], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

def missing():
    point(r"Z:\nonexistent\steamclient64.dll")

def restore():
    point(winpath(f"{bench}/steam/steamclient64.dll"))

results = [
    series("inspect, invalid AppID", [f"{w}/Branchlet.exe", "--inspect", "x"], floor),
    series("inspect, simulated Steam", [f"{w}/Branchlet.exe", "--inspect", "570"], floor),
    series("inspect, Steam's library missing", [f"{w}/Branchlet.exe", "--inspect", "570"], floor,
           setup=missing, teardown=restore),
    series("link without branch", [f"{w}/Branchlet.exe", "branchlet://run/570"], floor + ["steam://run/570"]),
    series("refused link, error box", [f"{w}/Branchlet.exe", "branchlet://run/abc"], floor + ["--box", refused],
           box=True),
]
json.dump(results, open(f"{bench}/startup.json", "w"))

# Peak working set of each process, read at its exit by peak_memory.exe.
def peak(args, box=False):
    values = []
    for _ in range(3):
        driver = None
        if box:
            driver = subprocess.Popen([wine, f"{w}/msgbox_driver.exe", "--click", "ok"], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(f"{bench}/peak.txt", "w") as f:
            subprocess.run([wine, f"{w}/peak_memory.exe"] + args, stdin=subprocess.DEVNULL, stdout=f,
                           stderr=subprocess.DEVNULL)
        if driver:
            driver.wait()
        fields = dict(line.split(" ", 1) for line in open(f"{bench}/peak.txt").read().splitlines() if " " in line)
        if fields.get("at_exit") != "yes":
            raise SystemExit(f"peak_memory did not see {args} exit")
        values.append(int(fields["peak_working_set_kib"]))
    return sorted(values)[1]

def peakMissing():
    missing()
    try:
        return peak([winpath(f"{w}/Branchlet.exe"), "--inspect", "570"])
    finally:
        restore()

# The commands of each row, the same as timed above.
exe, floorExe = winpath(f"{w}/Branchlet.exe"), winpath(floor[0])
peaks = {
    "inspect, invalid AppID": (peak([exe, "--inspect", "x"]), peak([floorExe])),
    "inspect, simulated Steam": (peak([exe, "--inspect", "570"]), peak([floorExe])),
    "inspect, Steam's library missing": (peakMissing(), peak([floorExe])),
    "link without branch": (peak([exe, "branchlet://run/570"]), peak([floorExe, "steam://run/570"])),
    "refused link, error box": (peak([exe, "branchlet://run/abc"], box=True),
                                peak([floorExe, "--box", refused], box=True)),
}
json.dump(peaks, open(f"{bench}/peaks.json", "w"))
