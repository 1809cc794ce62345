#!/usr/bin/env python3
"""The monitor program on headless Wayland desktops: sway (native and through XWayland) and
weston without any input device.

wlroots compositors refuse to run as root, so each compositor runs as the unprivileged system
user pellorin-test (made when missing) in a runtime directory of its own; the program, the
token client and the IPC tools run as the test's user and reach the compositor's socket by its
path. Each case starts its own compositor, and the program gets a session directory of its own
(XDG_RUNTIME_DIR), so copies of other tests never meet these.

Arguments: the program, the activation token client, then the test methods to run
(`Class.method`; all when none). Exit status 77 when the desktop cannot be had here. With
PELLORIN_SCREENSHOTS set to a folder, screenshots of the window are kept there.
"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from process_group import stop_group  # noqa: E402
from unittest_run import run_tests, skip_when  # noqa: E402

PROGRAM = TOKEN_CLIENT = None
USER = "pellorin-test"
TEST_USER = pwd.getpwuid(os.geteuid()).pw_name
TITLE = "Pellorin"
START_TIMEOUT = 15.0
EXIT_TIMEOUT = 8.0
SCREENSHOTS = os.environ.get("PELLORIN_SCREENSHOTS")


def missing_prerequisite():
    if os.geteuid() != 0:
        return "runs the compositor as an unprivileged user, which needs root"
    for tool in ("sway", "swaymsg", "Xwayland", "xhost", "weston", "grim", "setpriv", "useradd"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


def ensure_user():
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", USER],
                       check=True)
        return pwd.getpwnam(USER)


def wait_for(condition, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def read_text(path):
    """The file's text without surrounding space; empty while it does not exist."""
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def passed_environment():
    """What the test passes on to what it starts from its own environment: the sanitizers'
    settings, and the mark by which tools/test.sh finds what tests leave running."""
    return {k: v for k, v in os.environ.items()
            if k.split("_")[0] in ("ASAN", "LSAN", "TSAN", "UBSAN") or k == "PELLORIN_TEST_RUN"}


class SessionBus:
    """A session bus of the desktop's own in `folder`; what it starts (the accessibility bus
    every GTK program activates) stays in its process group, which close() ends."""

    def __init__(self, folder, env):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--address=unix:path=" + os.path.join(folder, "bus"), "--print-address=1"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.address = self.process.stdout.readline().decode().strip()
        self.process.stdout.close()
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        stop_group(self.process, whole_group=True)


class Compositor:
    """A compositor run as the unprivileged user, in a folder of its own."""

    def __init__(self):
        user = ensure_user()
        self.folder = tempfile.mkdtemp(prefix="pellorin-wl.")
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "run")  # the compositor's
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, user.pw_uid, user.pw_gid)
        self.session = os.path.join(self.folder, "session")  # the program's
        os.mkdir(self.session, 0o700)
        self.log = open(os.path.join(self.folder, "compositor.log"), "w+")
        self.process = None
        self.bus = SessionBus(self.session, dict(passed_environment(), PATH="/usr/bin:/bin",
                                                 HOME=self.session, XDG_RUNTIME_DIR=self.session))

    def start_as_user(self, command, env):
        env = dict(env, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime,
                   PATH="/usr/local/bin:/usr/bin:/bin", **passed_environment())
        self.process = subprocess.Popen(
            ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", "--"] + command,
            env=env, cwd=self.folder, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        socket = wait_for(lambda: self._wayland_socket(), 10)
        if not socket:
            raise RuntimeError("the compositor did not come up: " + self.log_text())
        self.wayland_display = socket

    def _wayland_socket(self):
        for name in sorted(os.listdir(self.runtime)):
            path = os.path.join(self.runtime, name)
            if name.startswith("wayland-") and not name.endswith(".lock") and os.path.exists(path):
                return path
        return None

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()[-2000:]

    def client_env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.session, "XDG_RUNTIME_DIR": self.session,
               "WAYLAND_DISPLAY": self.wayland_display,
               "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        env.update(passed_environment())
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def close(self):
        if self.process:
            # The compositor's group: XWayland and the helper process that started it too.
            stop_group(self.process, kill_rest=True)
        self.bus.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Sway(Compositor):
    """sway on its headless backend, one output of the given mode and scale, with XWayland."""

    def __init__(self, mode="640x400", scale=1):
        super().__init__()
        display_file = os.path.join(self.runtime, "x-display")
        config = os.path.join(self.folder, "sway.conf")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 mode {mode} position 0 0 scale {scale}\n"
                    # As desktops do: a valid activation token gets the focus.
                    "focus_on_window_activation focus\n"
                    "xwayland force\n"
                    # XWayland takes clients of its own user only: the test's user is let in.
                    f"exec sh -c 'xhost +si:localuser:{TEST_USER} >/dev/null && "
                    f"echo \"$DISPLAY\" > {display_file}'\n")
        os.chmod(config, 0o644)
        self.start_as_user(["sway", "-c", config],
                           {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                            "WLR_RENDERER": "pixman"})
        self.ipc = wait_for(lambda: next((os.path.join(self.runtime, n)
                                          for n in os.listdir(self.runtime)
                                          if n.startswith("sway-ipc")), None), 10)
        x = wait_for(lambda: read_text(display_file), 10)
        if not self.ipc or not x:
            raise RuntimeError("sway did not come up: " + self.log_text())
        self.x_display = x

    def message(self, *args):
        out = subprocess.run(["swaymsg", "-s", self.ipc, "-r"] + list(args),
                             capture_output=True, text=True, timeout=10)
        return json.loads(out.stdout) if out.stdout.strip() else None

    def windows(self):
        """Every window, floating ones in their stacking order (topmost last)."""
        found = []

        def walk(node):
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                if child.get("type") in ("con", "floating_con") and "pid" in child:
                    found.append(child)
                walk(child)

        walk(self.message("-t", "get_tree"))
        return found

    def output(self):
        return next(o["rect"] for o in self.message("-t", "get_outputs")
                    if o["name"] == "HEADLESS-1")

    def screenshot(self, name):
        if not SCREENSHOTS or not name:
            return
        os.makedirs(SCREENSHOTS, exist_ok=True)
        subprocess.run(["grim", os.path.join(SCREENSHOTS, name)], env=self.client_env(),
                       check=True, timeout=20)


class Weston(Compositor):
    """weston on its headless backend: one output, no seat device at all."""

    def __init__(self):
        super().__init__()
        self.start_as_user(["weston", "--backend=headless-backend.so", "--socket=wayland-1",
                            "--idle-time=0", "--width=1024", "--height=768"], {})


class Program:
    def __init__(self, desktop, **env):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([PROGRAM], env=desktop.client_env(NB_SERVICE="sim:5", **env),
                                        stdout=subprocess.DEVNULL, stderr=self.errors)

    @property
    def pid(self):
        return self.process.pid

    def exited_within(self, seconds):
        try:
            self.process.wait(seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def error_output(self):
        if self.errors.closed:
            return ""
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def close(self):
        """Asks the program to close as the desktop does; true when it ended cleanly in time."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        ended = self.exited_within(EXIT_TIMEOUT)
        if not ended:
            self.process.kill()
            self.process.wait()
        return ended and self.process.returncode == 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()


def monitor_of(windows, pid):
    return next((w for w in windows if w["pid"] == pid and w["name"] == TITLE), None)


def splash_of(windows, pid):
    return next((w for w in windows if w["pid"] == pid and w["name"] != TITLE), None)


def outer_rect(window):
    """The window on screen, the compositor's title bar included."""
    r, d = window["rect"], window["deco_rect"]
    top = r["y"] - d["height"] if d["height"] else r["y"]
    return r["x"], top, r["x"] + r["width"], r["y"] + r["height"]


# The ways a copy can be started in a session that offers Wayland and XWayland.
NATIVE = {}
THROUGH_XWAYLAND = {"GDK_BACKEND": "x11"}
X11_ONLY = {"WAYLAND_DISPLAY": None}
WAYLAND_ONLY = {"DISPLAY": None}


class WaylandDesktopTest(unittest.TestCase):
    def sway(self, **kwargs):
        sway = Sway(**kwargs)
        self.addCleanup(sway.close)
        return sway

    def program(self, desktop, variables):
        env = {"DISPLAY": getattr(desktop, "x_display", None)}
        env.update(variables)
        program = Program(desktop, **env)
        self.addCleanup(program.__exit__)
        return program

    def shown_monitor(self, sway, program):
        monitor = wait_for(lambda: monitor_of(sway.windows(), program.pid), START_TIMEOUT)
        self.assertTrue(monitor, "no monitor window; the program said: " + program.error_output())
        # The splash comes and goes (mapped again once the monitor is up): it is gone when it
        # stays away for half a second. The window is then as it stays.
        last_seen = [time.monotonic()]

        def splash_gone_for_good():
            if splash_of(sway.windows(), program.pid):
                last_seen[0] = time.monotonic()
            return time.monotonic() > last_seen[0] + 0.5

        self.assertTrue(wait_for(splash_gone_for_good, START_TIMEOUT), "the splash stayed")
        return monitor_of(sway.windows(), program.pid)

    def test_window_is_native_and_whole_on_its_output_at_every_scale(self):
        # Each output is 640 x 400 in the program's own logical pixels.
        cases = [  # mode, scale, how the copy is started, shell, screenshot
            ("640x400", 1, NATIVE, "xdg_shell", "monitor-wayland.png"),
            ("1280x800", 2, NATIVE, "xdg_shell", "monitor-wayland-scale2.png"),
            ("640x400", 1, THROUGH_XWAYLAND, "xwayland", "monitor-xwayland.png"),
            ("1280x800", 2, THROUGH_XWAYLAND, "xwayland", None),
            # XWayland is not scaled by sway here: GDK_SCALE=2 makes its 1280 x 800 pixels
            # 640 x 400 for the program, as on an X11 desktop at scale 2.
            ("1280x800", 1, dict(THROUGH_XWAYLAND, GDK_SCALE="2"), "xwayland", None),
        ]
        for mode, scale, variables, shell, screenshot in cases:
            with self.subTest(mode=mode, scale=scale, variables=variables):
                sway = self.sway(mode=mode, scale=scale)
                output = sway.output()
                program = self.program(sway, variables)
                monitor = self.shown_monitor(sway, program)
                self.assertEqual(monitor["shell"], shell)
                left, top, right, bottom = outer_rect(monitor)
                self.assertGreater(monitor["deco_rect"]["height"], 0, "sway draws its title bar")
                self.assertTrue(left >= 0 and top >= 0 and right <= output["width"]
                                and bottom <= output["height"],
                                f"the window lies at {left},{top} to {right},{bottom}")
                sway.screenshot(screenshot)
                self.assertTrue(program.close(), program.error_output())

    def test_a_second_copy_hands_over_whatever_its_display_variables(self):
        cases = [  # the first copy, the second
            (NATIVE, X11_ONLY),
            (NATIVE, WAYLAND_ONLY),
            (THROUGH_XWAYLAND, NATIVE),
        ]
        for first_variables, second_variables in cases:
            with self.subTest(first=first_variables, second=second_variables):
                sway = self.sway()
                first = self.program(sway, first_variables)
                self.shown_monitor(sway, first)
                second = self.program(sway, second_variables)
                seen = set()

                def second_gone():
                    seen.update(w["id"] for w in sway.windows() if w["pid"] == second.pid)
                    return second.process.poll() is not None

                self.assertTrue(wait_for(second_gone, START_TIMEOUT), "the second copy stayed")
                self.assertEqual(seen, set(), "the second copy showed a window")
                self.assertIsNone(first.process.poll(), "the first copy ended")
                self.assertTrue(first.close(), first.error_output())

    def test_a_second_copy_brings_the_first_to_the_front_with_its_token(self):
        for with_token in (True, False):
            with self.subTest(with_token=with_token):
                sway = self.sway()
                first = self.program(sway, NATIVE)
                self.shown_monitor(sway, first)
                # A launcher's click elsewhere: another window has the focus, and a token.
                client = subprocess.Popen([TOKEN_CLIENT, "5", "5", "640", "400"],
                                          env=sway.client_env(), stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, text=True)
                self.addCleanup(client.stdout.close)
                self.addCleanup(client.wait)
                self.addCleanup(client.stdin.close)
                token = client.stdout.readline().strip()
                self.assertTrue(token, "the client got no token")
                self.assertFalse(monitor_of(sway.windows(), first.pid)["focused"])

                second = self.program(sway, {"XDG_ACTIVATION_TOKEN": token} if with_token else {})
                self.assertTrue(second.exited_within(START_TIMEOUT), "the second copy stayed")
                focused = wait_for(lambda: monitor_of(sway.windows(), first.pid)["focused"], 3)
                self.assertEqual(focused, with_token)
                self.assertTrue(first.close(), first.error_output())

    def test_splash_is_above_the_monitor_in_five_of_five_starts(self):
        for variables in (NATIVE, THROUGH_XWAYLAND):
            sway = self.sway()
            for start in range(5):
                with self.subTest(variables=variables, start=start):
                    program = self.program(sway, variables)
                    monitor_seen = None
                    samples = []  # whether the splash was above, while both were shown
                    deadline = time.monotonic() + START_TIMEOUT
                    while time.monotonic() < deadline:
                        windows = sway.windows()
                        monitor = monitor_of(windows, program.pid)
                        splash = splash_of(windows, program.pid)
                        now = time.monotonic()
                        if monitor and monitor_seen is None:
                            monitor_seen = now
                        # The splash is mapped again just after the monitor comes up; it is
                        # gone for good when it stays away for longer than that takes.
                        settled = monitor_seen is not None and now > monitor_seen + 0.5
                        if settled and not splash:
                            break
                        if monitor and splash and now > monitor_seen + 0.15:
                            samples.append(windows.index(splash) > windows.index(monitor))
                            # Once it has drawn itself again.
                            if variables is NATIVE and start == 0 and len(samples) == 10:
                                sway.screenshot("splash-wayland.png")
                        time.sleep(0.02)
                    self.assertTrue(samples, "the splash was never seen with the monitor")
                    self.assertTrue(all(samples), f"the splash was below the monitor: {samples}")
                    self.assertTrue(program.close(), program.error_output())

    def test_without_any_input_device_the_program_runs_and_closes_cleanly(self):
        weston = Weston()
        self.addCleanup(weston.close)
        program = self.program(weston, NATIVE)
        self.assertFalse(program.exited_within(4), "the program ended: " + program.error_output())
        self.assertTrue(program.close(), program.error_output())
        self.assertNotIn("wx check failed", program.error_output())


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: wayland_desktop_test.py PROGRAM TOKEN_CLIENT")
    PROGRAM, TOKEN_CLIENT = sys.argv[1], sys.argv[2]
    skip_when(missing_prerequisite())
    sys.exit(run_tests(sys.argv[3:]))
