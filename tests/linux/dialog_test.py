#!/usr/bin/python3
"""The Linux message box as its users meet it: the real GTK dialog on an X
server (Xvfb, 1024x600), read through the accessibility bus as a screen
reader reads it, and answered with real input (XTEST, through xdotool);
then once more under a headless Wayland compositor (weston).

    /usr/bin/python3 dialog_test.py <box_probe> [--picture <png> | --only <test>...]

It runs itself again inside a D-Bus session of its own (dbus-run-session)
with a runtime folder of its own, where the accessibility bus puts its
socket: runs side by side never meet.

Every wait is for the event checked (the dialog on the bus, its buttons
becoming sensitive, the probe's answer), bounded only so that a broken run
ends."""

import ctypes
import os
import subprocess
import sys
import tempfile
import time

# The source tree is not the place for compiled copies of the helper.
sys.dont_write_bytecode = True
from desktop_session import (BOUND, Screen, branchlet_alerts, buttons, click, collect, label_text,
                             private_session, sensitivity, wait_for)

private_session("dialog test é, ")
import pyatspi  # noqa: E402

PROBE = sys.argv[1]
QUESTION = "Switch App 570 from 'public' to branch 'beta' and launch?\n\nLaunch arguments:\n-novid"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def window_of(screen, pid):
    """The X window of the probe's dialog."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=screen.env(),
                          check=True, stdout=subprocess.PIPE).stdout.decode().split()[0]


def close_request(screen, pid):
    """What a window manager's close button sends: WM_DELETE_WINDOW, by
    the WM_PROTOCOLS client message, to the probe's dialog."""
    window = int(window_of(screen, pid))
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(screen.display.encode())
    event = ClientMessage(type=33, window=window, format=32,  # ClientMessage
                          message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
    event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XSync(display, 0)
    x.XCloseDisplay(display)


class Box:
    """One run of the probe, and its dialog as the accessibility bus shows it."""

    def __init__(self, screen, *args, env=None):
        self.screen = screen
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        self.process = subprocess.Popen([PROBE, *args], env=env or screen.env(), stdout=self.out, stderr=self.err)
        self.alert = None

    def find(self, text=None):
        """Waits for the probe's dialog on the bus; `text`: the one showing it."""
        def found():
            for window, _ in branchlet_alerts(self.process.pid):
                if text is None or text in label_text(window):
                    return window
            return None
        self.alert = wait_for(found, "the dialog on the accessibility bus")
        return self.alert

    def buttons(self):
        return buttons(self.alert)

    def button(self, name):
        return next(b for b in self.buttons() if b.name == name)

    def states(self):
        """Each button sensitive or not; None once the dialog is gone."""
        try:
            return sensitivity(self.alert)
        except Exception:
            if self.running():
                raise
            return None

    def sensitive(self):
        states = self.states()
        if states is None:
            raise AssertionError("the dialog closed with %r" % self.answer())
        return all(states)

    def insensitive(self):
        states = self.states()
        return states is not None and not any(states)

    def wait_sensitive(self):
        wait_for(self.sensitive, "the buttons to become sensitive")

    def click(self, name):
        click(self.screen, self.button(name))

    def running(self):
        return self.process.poll() is None

    def answer(self):
        self.process.wait(timeout=BOUND)
        self.out.seek(0)
        # GTK's warnings of misuse (a widget destroyed twice, say); a
        # compositor without a seat makes GTK itself warn, so X11 only.
        if isinstance(self.screen, Screen):
            check("-CRITICAL **" not in self.stderr() and "-WARNING **" not in self.stderr(),
                  "GTK warned: %s" % self.stderr()[-400:])
        return self.out.read().decode().strip()

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode("utf-8", "replace")

    def end(self):
        if self.running():
            self.process.kill()
            self.process.wait()


def icons(alert):
    """The names a screen reader hears for the dialog's icons."""
    found = []
    collect(alert, pyatspi.ROLE_ICON, found)
    collect(alert, pyatspi.ROLE_IMAGE, found)
    return [i.name for i in found]


def lines_on_one_row(alert, text):
    """Each line of the label drawn on one row: its first and last character
    at the same height, every line below the one before."""
    labels = []
    collect(alert, pyatspi.ROLE_LABEL, labels)
    t = labels[0].queryText()
    rows = []
    offset = 0
    for line in text.split("\n"):
        if line:
            first = t.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            last = t.getCharacterExtents(offset + len(line) - 1, pyatspi.DESKTOP_COORDS)
            if first[1] != last[1]:
                return False
            rows.append(first[1])
        offset += len(line) + 1
    return rows == sorted(rows) and len(set(rows)) == len(rows)


def within_screen(alert):
    e = alert.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x >= 0 and e.y >= 0 and e.x + e.width <= 1024 and e.y + e.height <= 600


def pause_input(screen, inputs, text=QUESTION):
    """A question, with `inputs` sent while it is paused; the box that was
    still open and paused after all of them arrived (a busy machine may end
    the pause first: that run proves nothing and is done again)."""
    for _ in range(5):
        box = Box(screen, "question", text)
        box.find()
        if not box.insensitive():
            box.end()
            continue
        inputs(box)
        # Answered: by the input inside the pause (the fault looked for), or
        # by input that came after it; still paused: the input went in it.
        if box.running() and box.insensitive():
            return box
        box.end()
    raise AssertionError("five times, input sent inside the pause answered the question or came after it")


def test_reading(screen):
    # The question as a screen reader meets it: an alert named Branchlet,
    # its whole text, the question icon, No then Yes, both insensitive in
    # the pause; then No has the focus and Yes no key of its own.
    long_line = "-novid +exec " + "x" * 51
    text = QUESTION + " " + long_line + "\n" + "\\x20\\u202e" * 6
    box = Box(screen, "question", text)
    alert = box.find()
    check(label_text(alert) == text, "the label reads the whole text: %r" % label_text(alert))
    check(icons(alert) == ["Question"], "the question icon: %r" % icons(alert))
    check([b.name for b in box.buttons()] == ["No", "Yes"], "No, then Yes: %r" % [b.name for b in box.buttons()])
    check(box.insensitive(), "both buttons are insensitive while paused")
    box.wait_sensitive()
    no, yes = box.button("No"), box.button("Yes")
    no.clear_cache()
    check(no.getState().contains(pyatspi.STATE_FOCUSED), "No has the focus after the pause")
    check(yes.queryAction().getKeyBinding(0) == "", "Yes has no mnemonic: %r" % yes.queryAction().getKeyBinding(0))
    check(lines_on_one_row(alert, text), "each line on one row")
    check(within_screen(alert), "the dialog lies on the screen")
    screen.xdotool("key", "Escape")
    check(box.answer() == "answer no", "Escape after the pause answers No")


def test_pause_takes_nothing(screen):
    # A key, a click on Yes and Escape inside the pause answer nothing.
    def inputs(box):
        screen.xdotool("key", "Return")
        box.click("Yes")
        screen.xdotool("key", "Escape", "y", "space")
        close_request(screen, box.process.pid)
    box = pause_input(screen, inputs)
    box.wait_sensitive()
    check(box.running(), "nothing sent in the pause answered the question")
    # Deliberately: Tab to Yes, Enter.
    screen.xdotool("key", "Tab", "Return")
    check(box.answer() == "answer yes", "Tab then Enter after the pause answers Yes")


def letters_answered_nothing(box):
    # What a mnemonic would answer comes 250 ms after its key (GTK shows the
    # button pressed that long): the one wait here is for nothing to happen.
    time.sleep(1)
    check(box.running(), "letters after the pause answered nothing")


def test_answers_after_the_pause(screen):
    rows = [
        ("a click on Yes", lambda box: box.click("Yes"), "answer yes"),
        ("Enter alone", lambda box: screen.xdotool("key", "Return"), "answer no"),
        ("Space alone", lambda box: screen.xdotool("key", "space"), "answer no"),
        # The letters answer nothing; the Enter after them is No's.
        ("y, Alt+Y, Y, then Enter", lambda box: (screen.xdotool("key", "y", "alt+y", "Y"), letters_answered_nothing(box),
                                                screen.xdotool("key", "Return")), "answer no"),
        ("a click on No", lambda box: box.click("No"), "answer no"),
        ("Escape", lambda box: screen.xdotool("key", "Escape"), "answer no"),
        ("the close button", lambda box: close_request(screen, box.process.pid), "answer no"),
    ]
    for what, act, expected in rows:
        box = Box(screen, "question", QUESTION)
        box.find()
        box.wait_sensitive()
        act(box)
        got = box.answer()
        check(got == expected, "%s after the pause: %s, expected %s" % (what, got, expected))


def test_key_held_across_the_pause(screen):
    # Enter held down from inside the pause auto-repeats past its end: none
    # of it answers until the key is released; then Tab, Enter: Yes.
    box = pause_input(screen, lambda box: screen.xdotool("keydown", "Return"))
    box.wait_sensitive()
    # Long enough for the server's auto-repeat (660 ms, then 25 a second) to
    # send presses into the sensitive dialog.
    time.sleep(1.5)
    screen.xdotool("keyup", "Return")
    check(box.running(), "a held Enter answered nothing")
    screen.xdotool("key", "Tab", "Return")
    check(box.answer() == "answer yes", "after the held key's release, Tab then Enter answers Yes")


def test_too_large_question_is_refused(screen):
    for what, text in [
        ("60 lines", "\n".join("line %d" % i for i in range(60))),
        ("one line of 300 letters", "W" * 300),
    ]:
        box = Box(screen, "question", text)
        check(box.answer() == "answer didNotFit", "a question of %s is refused" % what)
    # The largest questions the launch flow asks: 16 lines of arguments of
    # 16 escapes each (a control character shows as \x01), and 512 bytes of
    # the widest letter (8 lines); both fit on 1024x600 whole, each line on
    # one row.
    for what, args, lines in [("escapes", "\x01" * 256, 16), ("W", "W" * 512, 8)]:
        box = Box(screen, "switch", args)
        alert = box.find()
        box.wait_sensitive()
        text = label_text(alert)
        check(text.count("\n") + 1 == 3 + lines, "%s: %d lines shown" % (what, text.count("\n") + 1))
        check(within_screen(alert) and lines_on_one_row(alert, text), "%s: the question lies on the screen whole" % what)
        box.end()
    check(Box(screen, "switch", "\x01" * 257).answer() == "refused 17", "17 lines of arguments are refused")
    # Moved half off the screen in its pause: closed unanswered when it ends.
    def move(box):
        screen.xdotool("windowmove", "--sync", window_of(screen, box.process.pid), "800", "450")
    box = pause_input(screen, move)
    check(box.answer() == "answer didNotFit", "a question moved half off the screen is closed unanswered")


def test_ok_boxes(screen):
    for kind, icon in [("error", "Error"), ("information", "Information")]:
        box = Box(screen, kind, "failed to load \"x\": no such file\n\nNothing was changed.")
        alert = box.find()
        check(icons(alert) == [icon], "the %s icon: %r" % (kind, icons(alert)))
        check([b.name for b in box.buttons()] == ["OK"], "a %s box has one OK button" % kind)
        check(box.sensitive(), "an OK box takes its answer at once")
        screen.xdotool("key", "Return")
        check(box.answer() == "code 1", "Enter closes the %s box with OK" % kind)
    # Too large for the screen, an OK box is not shown either (its caller
    # says so in a short one).
    for what, text in [("300 lines", "\n".join("branch-%03d" % i for i in range(300))),
                       ("a 3,000-letter line", "L" * 3000)]:
        box = Box(screen, "error", text)
        check(box.answer() == "code %d" % 0x4246, "an error box of %s is closed unanswered" % what)


def test_text_is_plain(screen):
    # Markup and mnemonics are text.
    text = "<b>bold</b> _Yes &amp; <span foreground='red'>x</span>"
    box = Box(screen, "question", text)
    alert = box.find()
    check(label_text(alert) == text, "markup is shown as text: %r" % label_text(alert))
    box.end()
    # A byte that is not UTF-8: an OK box shows U+FFFD in its place, a
    # question that cannot be shown as given is not asked.
    raw = b"failed \xff here".decode("utf-8", "surrogateescape")
    box = Box(screen, "error", raw)
    alert = box.find()
    check(label_text(alert) == "failed \ufffd here", "an error box shows U+FFFD: %r" % label_text(alert))
    box.end()
    box = Box(screen, "question", "Launch \xff?".encode("latin-1").decode("utf-8", "surrogateescape"))
    check(box.answer() == "answer no", "a question that is not UTF-8 is not asked")


def test_no_display(screen):
    env_none = {k: v for k, v in os.environ.items()}
    for what, env in [("neither DISPLAY nor WAYLAND_DISPLAY", env_none),
                      ("a display that cannot be opened", dict(env_none, DISPLAY=":65000"))]:
        box = Box(screen, "question", QUESTION + "\x1b[2J", env=env)
        got = box.answer()
        check(got == "unseen\nanswer no", "%s: the question is unseen, answered No (%r)" % (what, got))
        check("Branchlet: Switch App 570 from 'public' to branch 'beta' and launch?\n" in box.stderr()
              and "\\x1b[2J" in box.stderr() and "\x1b" not in box.stderr(),
              "%s: the text goes to standard error, escapes written out: %r" % (what, box.stderr()))


def test_waiting_link_calls_the_holders_box(screen, runtime):
    env = screen.env(XDG_RUNTIME_DIR=runtime)
    holder = Box(screen, "turn", "300000", "first link?", env=env)
    holder.find("first link?")
    holder.wait_sensitive()
    waiter = Box(screen, "turn", "300000", "second link?", env=env)
    # The waiter brings the holder's question to the front, which pauses over.
    wait_for(holder.insensitive, "the holder's question to pause again when the waiter called it")
    holder.wait_sensitive()
    check(waiter.running(), "the waiter waits while the holder's question is open")
    screen.xdotool("key", "Return")
    check(holder.answer() == "turn held\nanswer no", "the holder's question was answered")
    waiter.find("second link?")
    waiter.wait_sensitive()
    waiter.click("Yes")
    check(waiter.answer() == "turn held\nanswer yes", "then the waiter had the turn and its own question")


class WaylandScreen:
    """A headless Wayland compositor (weston): no input devices, so the
    dialog is answered as a screen reader's user answers it, through the
    button's accessible action."""

    def __init__(self):
        self.runtime = os.environ["XDG_RUNTIME_DIR"]
        self.socket = "wayland-dialog-test"
        self.log = tempfile.TemporaryFile()
        self.server = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                                        "--width=1024", "--height=600", "--idle-time=0"],
                                       stdout=self.log, stderr=self.log)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.socket)) or self.server.poll() is not None,
                 "the compositor's socket")
        if self.server.poll() is not None:
            self.log.seek(0)
            raise AssertionError("weston did not start: " + self.log.read().decode("utf-8", "replace"))

    def env(self, **extra):
        env = dict(os.environ, WAYLAND_DISPLAY=self.socket, GDK_BACKEND="wayland")
        env.update(extra)
        return env

    def close(self):
        self.server.terminate()
        self.server.wait()


def test_wayland():
    # The same dialog under Wayland, where it draws its own title bar (and
    # its close button) and only its size can be checked against the screen.
    screen = WaylandScreen()
    try:
        # Seen paused (a busy machine may show one only after its pause).
        for _ in range(5):
            box = Box(screen, "question", QUESTION)
            alert = box.find()
            no, yes = box.button("No"), box.button("Yes")
            if not any(b.getState().contains(pyatspi.STATE_SENSITIVE) for b in (no, yes)):
                break
            box.end()
        else:
            check(False, "Wayland: No and Yes insensitive while paused")
        check(QUESTION in label_text(alert), "Wayland: the whole text is read")
        # The close button of the title bar it draws answers nothing in the pause.
        box.button("Close").queryAction().doAction(0)
        paused = not yes.getState().contains(pyatspi.STATE_SENSITIVE)
        wait_for(lambda: (yes.clear_cache(), yes.getState().contains(pyatspi.STATE_SENSITIVE))[1],
                 "Yes to become sensitive")
        check(not paused or box.running(), "Wayland: the close button in the pause answered nothing")
        yes.queryAction().doAction(0)
        check(box.answer() == "answer yes", "Wayland: Yes answers yes after the pause")
        box = Box(screen, "question", "\n".join("line %d" % i for i in range(60)))
        check(box.answer() == "answer didNotFit", "Wayland: a question of 60 lines is refused")
    finally:
        screen.close()


def take_picture(screen, path):
    """The question once its buttons are drawn sensitive, cropped to the
    dialog (there is no window manager, so no title bar), for the README."""
    box = Box(screen, "question", QUESTION)
    alert = box.find()
    box.wait_sensitive()
    # Drawn a moment after the buttons' state changed: Yes's label turns
    # from the insensitive grey to the theme's dark text.
    y = box.button("Yes").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def yes_drawn_sensitive():
        rgb = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (y.width, y.height, y.x, y.y),
                              "+repage", "rgb:-"], env=screen.env(), check=True, stdout=subprocess.PIPE).stdout
        return min(rgb) < 0x60
    wait_for(yes_drawn_sensitive, "Yes drawn sensitive")
    e = alert.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    crop = ["-crop", "%dx%d+%d+%d" % (e.width, e.height, e.x, e.y), "+repage"]
    shot = subprocess.run(["import", "-window", "root", *crop, "png:-"], env=screen.env(), check=True,
                          stdout=subprocess.PIPE).stdout
    subprocess.run(["convert", "png:-", "-bordercolor", "#9a9996", "-border", "1", "-strip", path],
                   input=shot, check=True)
    box.end()


def main():
    screen = Screen()
    runtime = tempfile.mkdtemp(prefix="runtime é, ")
    try:
        if len(sys.argv) > 3 and sys.argv[2] == "--picture":
            take_picture(screen, sys.argv[3])
            return 0
        only = sys.argv[3:] if len(sys.argv) > 2 and sys.argv[2] == "--only" else None
        for test in [test_reading, test_pause_takes_nothing, test_answers_after_the_pause,
                     test_key_held_across_the_pause, test_too_large_question_is_refused, test_ok_boxes,
                     test_text_is_plain, test_no_display, test_waiting_link_calls_the_holders_box, test_wayland]:
            if only and test.__name__ not in only:
                continue
            print("==", test.__name__)
            if test is test_waiting_link_calls_the_holders_box:
                test(screen, runtime)
            elif test is test_wayland:
                test()
            else:
                test(screen)
    finally:
        screen.close()
        subprocess.run(["rm", "-rf", runtime])
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
