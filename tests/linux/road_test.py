#!/usr/bin/python3
"""The whole road on Linux with the question answered, through the real
program: a private HOME, XDG folders and D-Bus session, an X server and the
accessibility bus of its own; the simulated Steam client published as the
Linux client publishes itself (~/.steam/steam.pid, ~/.steam/sdk64/steamclient.so)
with game 570 on another branch; a steam:// recorder registered through its
own desktop entry. `branchlet --install`, then the link through xdg-open, as
a browser hands it over; the question is found on the accessibility bus as a
screen reader finds it and answered with real input (XTEST).

    /usr/bin/python3 road_test.py <branchlet> <steamclient.so> <link_cases.tsv>
    /usr/bin/python3 road_test.py <branchlet> <steamclient.so> --demo <link>

With --demo it walks the same road once for scripts/demo.sh --linux, telling
each step in plain words, and answers Yes.

Every wait is for an event (the dialog on the bus, its buttons sensitive,
the program's end, the recorder's line), bounded only so that a broken run
ends."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# The source tree is not the place for compiled copies of the helper.
sys.dont_write_bytecode = True
from desktop_session import (Screen, branchlet_alerts, buttons, click, label_text, private_session, sensitivity,
                             wait_for)

private_session("branchlet road, é ")
import pyatspi  # noqa: E402,F401  (the bus's registry, before any lookup)

PROGRAM, FAKESTEAM = (os.path.abspath(a) for a in sys.argv[1:3])
DEMO = sys.argv[3] == "--demo"
CASES = None if DEMO else os.path.abspath(sys.argv[3])
LINK = sys.argv[4] if DEMO else "branchlet://run/570?branch=beta&args=-novid"
CURRENT = "public"  # the branch the simulated client starts on
# A link without branch or arguments: launched without a question, its
# steam:// link marks that everything opened before it has arrived.
MARK = ("branchlet://run/440", "steam://run/440")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def fixture_row(link):
    """The row of tests/link_cases.tsv for `link`, its cells decoded."""
    escape = re.compile(rb"\\(\\|t|n|r|x[0-9a-fA-F]{2})")

    def cell(text):
        if "\\[" in text:
            raise AssertionError("repeated cells are not read here: " + text)
        named = {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}
        return escape.sub(lambda m: named[m.group(1)] if m.group(1) in named else bytes([int(m.group(1)[1:], 16)]),
                          text.encode()).decode()
    with open(CASES, encoding="utf-8") as f:
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(cells) > 2 and "\\[" not in cells[1] \
                    and cell(cells[1]) == link:
                return [cell(c) for c in cells]
    raise AssertionError("no row for " + link)


class Desktop:
    """The private desktop: folders, the recorder, the simulated client."""

    def __init__(self, screen):
        # A folder with a blank, a comma and a non-ASCII letter, as a user's may be.
        self.root = tempfile.mkdtemp(prefix="branchlet road, ä.")
        home = os.path.join(self.root, "home")
        self.env = screen.env(HOME=home, XDG_DATA_HOME=os.path.join(self.root, "data"),
                              XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                              XDG_DATA_DIRS="/usr/share", XDG_CONFIG_DIRS="/etc/xdg",
                              # xdg-open hands links to gio open on this desktop
                              # (tests/linux/desktop_test.sh tells why).
                              XDG_CURRENT_DESKTOP="GNOME", BROWSER="false")
        for name in ("SteamAppId", "SteamGameId", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.sdk = os.path.join(home, ".steam", "sdk64")
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        for folder in (self.sdk, apps, self.env["XDG_CONFIG_HOME"]):
            os.makedirs(folder)
        self.links = os.path.join(self.root, "steam-links.txt")
        open(self.links, "w").close()
        recorder = os.path.join(self.root, "steam recorder")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$(dirname "$0")/steam-links.txt"\n')
        os.chmod(recorder, 0o755)
        with open(os.path.join(apps, "steam-recorder.desktop"), "w") as f:
            f.write('[Desktop Entry]\nType=Application\nName=steam:// recorder\nNoDisplay=true\n'
                    'Exec="%s" %%u\nMimeType=x-scheme-handler/steam;\n' % recorder)
        self.run("gio", "mime", "x-scheme-handler/steam", "steam-recorder.desktop")
        # Steam as it publishes itself: its library, and a live process of
        # this user in steam.pid (this test's own).
        shutil.copy(FAKESTEAM, os.path.join(self.sdk, "steamclient.so"))
        with open(os.path.join(home, ".steam", "steam.pid"), "w") as f:
            f.write("%d\n" % os.getpid())
        self.installed = None

    def run(self, *command):
        return subprocess.run(command, env=self.env, check=True, stdout=subprocess.PIPE).stdout.decode()

    def scenario(self, *lines):
        with open(os.path.join(self.sdk, "scenario.txt"), "w") as f:
            f.write("".join(l + "\n" for l in lines))
        open(self.journal_path(), "w").close()

    def journal_path(self):
        return os.path.join(self.sdk, "journal.txt")

    def journal(self):
        """The simulated client's calls, without their times."""
        with open(self.journal_path()) as f:
            return [line.rstrip("\n").split(" ", 1)[1] for line in f if line.strip()]

    def received(self):
        with open(self.links) as f:
            return f.read().splitlines()

    def open(self, link):
        subprocess.run(["xdg-open", link], env=self.env, check=True)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def question(desktop, link=LINK):
    """Opens the link and waits for its question on the bus: the dialog and
    the pid of the program showing it."""
    desktop.open(link)
    alert, pid = wait_for(lambda: (branchlet_alerts() or [None])[0], "the question on the accessibility bus")
    check(os.readlink("/proc/%d/exe" % pid) == desktop.installed,
          "the question is the installed copy's, started by the desktop: %s" % os.readlink("/proc/%d/exe" % pid))
    return alert, pid


def answered(desktop, pid, seen):
    """Waits for the program's end, then for the mark through the same road:
    returns the links the recorder received since `seen` lines, the mark's
    left out. A link the program opened may still be on its way when it has
    ended; the mark's whole road is much longer than that last step."""
    wait_for(lambda: not alive(pid), "Branchlet to end")
    desktop.open(MARK[0])
    wait_for(lambda: MARK[1] in desktop.received()[seen:], "the mark's link at the recorder")
    links = desktop.received()[seen:]
    links.remove(MARK[1])
    return links


def yes_row(screen, desktop, row):
    expected_text = row[7].replace("<current branch>", CURRENT)
    # Input sent inside the pause must answer nothing; a busy machine may end
    # the pause before the input is sent: that run proves nothing, it is
    # answered No and done again.
    for _ in range(5):
        seen = len(desktop.received())
        desktop.scenario("current=" + CURRENT, "set_active=1")
        alert, pid = question(desktop)
        if any(sensitivity(alert)):
            print("(seen only after its pause: asked again)")
            screen.xdotool("key", "Escape")
            answered(desktop, pid, seen)
            continue
        check(label_text(alert) == expected_text, "the question reads %r, expected %r" % (label_text(alert),
                                                                                        expected_text))
        check([b.name for b in buttons(alert)] == ["No", "Yes"], "No, then Yes")
        screen.xdotool("key", "Return")
        click(screen, buttons(alert)[1])
        if alive(pid) and not any(sensitivity(alert)):
            break
        print("(the input came after the pause: asked again)")
        if alive(pid):
            screen.xdotool("key", "Escape")
        answered(desktop, pid, seen)
    else:
        raise AssertionError("five times, input sent inside the pause answered the question or came after it")
    wait_for(lambda: all(sensitivity(alert)), "the buttons to become sensitive")
    check(alive(pid) and len(desktop.received()) == seen, "the key and the click in the pause answered nothing")
    # Deliberately: Tab from No (the default) to Yes, then Enter.
    screen.xdotool("key", "Tab", "Return")
    links = answered(desktop, pid, seen)
    check(links == [row[6]], "the recorder received %r, expected %r" % (links, row[6]))
    calls = desktop.journal()
    print("the simulated client's calls:\n  " + "\n  ".join(calls))
    switch = "apps.32 SetActiveBeta bytes=%s -> 1" % (row[9].encode() + b"\0").hex()
    check(calls[:2] == ["load SteamAppId=570 SteamGameId=570", "CreateInterface version=SteamClient021 cell=0 -> client"]
          and "client.0 CreateSteamPipe -> 17" in calls and "client.2 ConnectToGlobalUser pipe=17 -> 34" in calls,
          "the session is opened: %r" % calls)
    check(calls.count(switch) == 1, "one switch to %r: %r" % (row[9], calls))
    check(calls[-3:] == ["client.4 ReleaseUser pipe=17 user=34", "client.1 BReleaseSteamPipe pipe=17", "unload"]
          and calls.index(switch) < len(calls) - 3, "released in order after the switch: %r" % calls)
    check(not [c for c in calls if c.startswith("unexpected")], "no unexpected call: %r" % calls)


def no_row(screen, desktop, row):
    seen = len(desktop.received())
    desktop.scenario("current=" + CURRENT, "set_active=1")
    alert, pid = question(desktop)
    wait_for(lambda: all(sensitivity(alert)), "the buttons to become sensitive")
    # Enter on the default.
    screen.xdotool("key", "Return")
    links = answered(desktop, pid, seen)
    check(links == [], "answered No, nothing is launched: %r" % links)
    calls = desktop.journal()
    check(not [c for c in calls if "SetActiveBeta" in c], "answered No, nothing is switched: %r" % calls)
    check(calls[-1:] == ["unload"], "the session is closed: %r" % calls)


def demo(screen, desktop, installed):
    desktop.scenario("current=" + CURRENT, "set_active=1")
    print("1. Steam (simulated) is running: game 570 is on the '%s' branch; Xvfb is the screen (%s)."
          % (CURRENT, screen.display))
    print("   Its client library: %s" % os.path.join(desktop.sdk, "steamclient.so"))
    print("2. " + installed)
    print("3. Opening %s through xdg-open, as a browser hands it over ..." % LINK)
    seen = len(desktop.received())
    desktop.open(LINK)
    # A link that asks nothing goes straight to the recorder.
    found = wait_for(lambda: branchlet_alerts() or len(desktop.received()) > seen, "the question or the launch")
    if found is True:
        print("4. Branchlet asked nothing.")
        wait_for(lambda: not [p for p in pids_of(desktop.installed) if alive(p)], "Branchlet to end")
        links = desktop.received()[seen:]
    else:
        alert, pid = found[0]
        print("4. Branchlet asked, in a GTK Yes/No dialog, as a screen reader reads it:")
        print("\n".join("     | " + line if line else "     |" for line in label_text(alert).split("\n")))
        print("   Buttons: %s (No is the default; both are greyed for a moment first)"
              % ", ".join(b.name for b in buttons(alert)))
        wait_for(lambda: all(sensitivity(alert)), "the buttons to become sensitive")
        screen.xdotool("key", "Tab", "Return")
        print("   Answer: Yes (Tab to Yes, then Enter)")
        links = answered(desktop, pid, seen)
    switched = [c for c in desktop.journal() if "SetActiveBeta" in c]
    for call in switched:
        branch = bytes.fromhex(call.split("bytes=")[1].split()[0]).rstrip(b"\0").decode("utf-8", "replace")
        print("5. The Steam client was told to switch game 570 to branch '%s'." % branch)
    if not switched:
        print("5. No branch switch was asked of the Steam client.")
    for link in links:
        print("6. Steam received the launch link: %s" % link)
    if not links:
        print("6. Nothing was launched.")


def pids_of(program):
    """The running processes of `program`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == program:
                found.append(int(entry))
        except OSError:
            pass
    return found


def main():
    screen = Screen()
    desktop = Desktop(screen)
    try:
        out = desktop.run(PROGRAM, "--install").strip()
        desktop.installed = os.path.join(desktop.env["XDG_DATA_HOME"], "branchlet", "branchlet")
        if DEMO:
            demo(screen, desktop, out)
            return 0
        check(out.endswith(desktop.installed), "--install: %r" % out)
        row = fixture_row(LINK)
        for name, test in [("answered Yes", yes_row), ("answered No", no_row)]:
            print("==", name)
            test(screen, desktop, row)
    finally:
        desktop.close()
        screen.close()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
