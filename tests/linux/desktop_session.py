"""What the Linux tests that meet the GTK dialog share: a D-Bus session and
runtime folder of their own, an X server of their own, the dialog as the
accessibility bus shows it, and waits for events.

Import it before pyatspi: private_session() runs the calling script again
inside its own session, and only there is the accessibility bus its own."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

BOUND = 120  # seconds: only for a run that is broken


def private_session(prefix):
    """Runs the calling script again inside a D-Bus session of its own
    (dbus-run-session) with a runtime folder of its own, where the
    accessibility bus puts its socket: runs side by side never meet. Returns
    in that second run; the first ends with its status."""
    if os.environ.get("BRANCHLET_DIALOG_TEST_SESSION") is None:
        runtime = tempfile.mkdtemp(prefix=prefix)  # 0700
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, BRANCHLET_DIALOG_TEST_SESSION="1")
        try:
            status = subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv], env=env).returncode
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
        sys.exit(status)
    # The accessibility bus is found through the session bus, the way the
    # dialog's program finds it; with DISPLAY set, libatspi would look on
    # the X server first.
    os.environ.pop("DISPLAY", None)
    os.environ.pop("WAYLAND_DISPLAY", None)


def wait_for(condition, what):
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class Screen:
    """Xvfb at 1024x600 on a display number it picks itself (-displayfd),
    so that no other X server is met."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x600x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True)

    def close(self):
        self.server.terminate()
        self.server.wait()


def collect(node, role, found):
    for child in node:
        if child is None:
            continue
        if child.getRole() == role:
            found.append(child)
        collect(child, role, found)


def label_text(alert):
    import pyatspi
    labels = []
    collect(alert, pyatspi.ROLE_LABEL, labels)
    return "\n".join(l.queryText().getText(0, -1) for l in labels)


def branchlet_alerts(pid=None):
    """The dialogs named Branchlet on the accessibility bus, with the
    process showing each; `pid`: only that process's."""
    import pyatspi
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or (pid is not None and app.get_process_id() != pid):
            continue
        for window in app:
            if window is not None and window.getRole() == pyatspi.ROLE_ALERT and window.name == "Branchlet":
                found.append((window, app.get_process_id()))
    return found


def buttons(alert):
    """The dialog's buttons, left to right."""
    import pyatspi
    found = []
    collect(alert, pyatspi.ROLE_PUSH_BUTTON, found)
    return sorted(found, key=lambda b: b.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x)


def sensitivity(alert):
    """Each button sensitive or not, read afresh."""
    import pyatspi
    found = buttons(alert)
    for b in found:
        b.clear_cache()
    return [b.getState().contains(pyatspi.STATE_SENSITIVE) for b in found]


def click(screen, button):
    """A real click (XTEST) in the middle of the button."""
    import pyatspi
    e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    screen.xdotool("mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1")
