#!/usr/bin/env python3
"""A start that fails, as a new user meets it, on Xvfb with openbox and on headless sway: the
real program (its NetBIOS service on the real network code) in a network namespace of the test's
own, where it cannot work:

- no privilege: an interface with a broadcast address, but the program runs as an unprivileged
  user without the capability for UDP port 138;
- no adapter: loopback only.

Three seconds in, the message box that says why is whole on the screen: no splash over it, and
it has the focus. After the last message, Escape (or Enter) ends the empty window.

Arguments: the program, then the test methods to run (`Class.method`; all when none). Exit
status 77 when the desktops cannot be had here. With PELLORIN_SCREENSHOTS set to a folder, the
screenshots taken 3 s in are kept there.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import wayland_desktop_test as desktop
from unittest_run import run_tests, skip_when

PROGRAM = None
NAMESPACE_PREFIX = f"pel-fs{os.getpid()}"
SCREENSHOTS = os.environ.get("PELLORIN_SCREENSHOTS")
BOX_SHOWN_AFTER = 3.0
EXIT_TIMEOUT = 8.0


def missing_prerequisite():
    reason = desktop.missing_prerequisite()
    if reason:
        return reason
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "ip", "wtype"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


def run(*command, **kwargs):
    return subprocess.run(list(command), check=True, capture_output=True, text=True,
                          timeout=20, **kwargs).stdout


class Namespace:
    """A network namespace of the test's own, with loopback and, if asked, one interface that has
    an IPv4 broadcast address (one end of a veth pair whose other end is in the same namespace:
    nothing ever leaves it)."""

    count = 0

    def __init__(self, with_interface):
        Namespace.count += 1
        self.name = f"{NAMESPACE_PREFIX}-{Namespace.count}"
        run("ip", "netns", "add", self.name)
        try:
            self.configure(with_interface)
        except Exception:
            self.close()
            raise

    def configure(self, with_interface):
        self.exec("ip", "link", "set", "lo", "up")
        if with_interface:
            self.exec("ip", "link", "add", "eth0", "type", "veth", "peer", "name", "eth1")
            self.exec("ip", "addr", "add", "10.213.7.1/24", "brd", "+", "dev", "eth0")
            self.exec("ip", "link", "set", "eth1", "up")
            self.exec("ip", "link", "set", "eth0", "up")

    def exec(self, *command):
        return run("ip", "netns", "exec", self.name, *command)

    def prefix(self):
        return ["ip", "netns", "exec", self.name]

    def close(self):
        pids = subprocess.run(["ip", "netns", "pids", self.name], capture_output=True,
                              text=True).stdout.split()
        for pid in pids:
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass
        subprocess.run(["ip", "netns", "delete", self.name], capture_output=True)


class X11Desktop:
    """Xvfb with openbox, reachable by the unprivileged user too."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pellorin-x11.")
        os.chmod(self.folder, 0o755)
        self.session = os.path.join(self.folder, "session")
        os.mkdir(self.session, 0o700)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            # -noreset: the server keeps its grants when its last client (xhost) leaves.
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        run("xhost", f"+si:localuser:{desktop.USER}", env=self.env())
        self.wm_log = open(os.path.join(self.folder, "openbox.log"), "w+")
        self.wm = subprocess.Popen(["openbox"], env=self.env(), stdout=self.wm_log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        # Windows mapped before the window manager runs are never managed: wait for it.
        managed = desktop.wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root"], env=self.env(), capture_output=True, text=True).stdout, 20)
        if not managed:
            self.wm_log.seek(0)
            said = self.wm_log.read()
            self.close()
            raise RuntimeError("openbox did not come up: " + said)

    def env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.session, "XDG_RUNTIME_DIR": self.session,
               "DISPLAY": self.display}
        env.update(desktop.passed_environment())
        env.update(extra)
        return env

    def client_ids(self):
        """The managed windows, bottom first."""
        out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.env(),
                             capture_output=True, text=True).stdout
        return [int(w.strip(), 16) for w in out.split("#")[-1].split(",") if "0x" in w]

    def describe(self, window):
        """Title, window type, whether viewable, and the rectangle of a client window."""
        props = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME",
                                "_NET_WM_WINDOW_TYPE"], env=self.env(), capture_output=True,
                               text=True).stdout
        info = subprocess.run(["xwininfo", "-id", str(window)], env=self.env(),
                              capture_output=True, text=True).stdout
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        title = props.split("=", 1)[1].split("\n")[0].strip().strip('"') if "=" in props else ""
        return {"id": window, "title": title, "splash": "SPLASH" in props,
                "viewable": fields.get("Map State") == "IsViewable",
                "rect": (int(fields.get("Absolute upper-left X", 0)),
                         int(fields.get("Absolute upper-left Y", 0)),
                         int(fields.get("Width", 0)), int(fields.get("Height", 0)))}

    def focused(self):
        out = subprocess.run(["xdotool", "getwindowfocus"], env=self.env(), capture_output=True,
                             text=True).stdout.strip()
        return int(out) if out.isdigit() else None

    def screenshot(self, name):
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
            run("import", "-window", "root", os.path.join(SCREENSHOTS, name), env=self.env())

    def key(self, keys):
        run("xdotool", "key", keys, env=self.env())

    def close(self):
        self.wm_log.close()
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


# The two failed starts: whether the namespace has an interface, whether the program runs as the
# unprivileged user.
CASES = [
    ("no-privilege", True, True),
    ("no-adapter", False, False),
]
# On a busy machine the box may come later than 3 s: it is waited for this much longer.
BOX_LATE_BY = 12.0


class FailedStartTest(unittest.TestCase):
    def start(self, namespace, env, unprivileged):
        wrapper = namespace.prefix()
        if unprivileged:
            user = desktop.ensure_user()
            os.chown(env["XDG_RUNTIME_DIR"], user.pw_uid, user.pw_gid)
            # A copy without the capability, whatever the file carries (tools/install.sh gives
            # the build's program one): with no_new_privs an exec grants none. The program is
            # started through env, as the LAN tests start it: an exec straight from setpriv's
            # change of user was seen to keep the file's capability.
            wrapper += ["setpriv", f"--reuid={desktop.USER}", f"--regid={desktop.USER}",
                        "--clear-groups", "--inh-caps=-all", "--no-new-privs", "--", "env"]
        errors = tempfile.TemporaryFile()
        program = subprocess.Popen(wrapper + [PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=errors)

        def cleanup():
            if program.poll() is None:
                program.kill()
                program.wait()
            errors.close()
        self.addCleanup(cleanup)

        def said():
            errors.seek(0)
            return errors.read().decode(errors="replace")
        return program, said

    def namespace(self, with_interface):
        namespace = Namespace(with_interface)
        self.addCleanup(namespace.close)
        return namespace

    def test_on_x11_the_message_box_is_whole_in_front_and_the_keys_end_the_empty_window(self):
        for name, with_interface, unprivileged in CASES:
            for ending in ("Escape", "Return"):
                with self.subTest(start=name, ending=ending):
                    x = X11Desktop()
                    self.addCleanup(x.close)
                    program, said = self.start(self.namespace(with_interface), x.env(),
                                               unprivileged)
                    time.sleep(BOX_SHOWN_AFTER)

                    def shown_box():
                        windows = [x.describe(w) for w in x.client_ids()]
                        if any(w["viewable"] and w["title"] == "pellorin" for w in windows):
                            return windows
                        return None
                    windows = desktop.wait_for(shown_box, BOX_LATE_BY, 0.1) or []
                    if ending == "Escape":
                        x.screenshot(f"failed-start-{name}-x11.png")
                    boxes = [w for w in windows if w["viewable"] and w["title"] == "pellorin"]
                    self.assertEqual(len(boxes), 1, f"{windows}; the program said: {said()}")
                    box = boxes[0]
                    above = windows[windows.index(box) + 1:]
                    for splash in (w for w in above if w["splash"] and w["viewable"]):
                        self.assertFalse(overlaps(splash["rect"], box["rect"]),
                                         f"the splash lies over the message box: {windows}")
                    self.assertEqual(x.focused(), box["id"], "the message box has no focus")
                    # OK on every message box; then the empty window, ended by the key.
                    for _ in range(3):
                        if not any(x.describe(w)["title"] == "pellorin" and
                                   x.describe(w)["viewable"] for w in x.client_ids()):
                            break
                        x.key("Return")
                        time.sleep(0.5)
                    monitor = desktop.wait_for(lambda: next(
                        (w for w in x.client_ids() if x.describe(w)["title"] == desktop.TITLE
                         and x.describe(w)["viewable"]), None), 10)
                    self.assertTrue(monitor, "no empty window: " + said())
                    desktop.wait_for(lambda: x.focused() == monitor, 3)
                    x.key(ending)
                    try:
                        program.wait(EXIT_TIMEOUT)
                    except subprocess.TimeoutExpired:
                        self.fail(f"{ending} did not end the empty window")

    def test_on_sway_the_message_box_is_whole_in_front_and_the_keys_end_the_empty_window(self):
        for name, with_interface, unprivileged in CASES:
            for ending in ("Escape", "Return"):
                with self.subTest(start=name, ending=ending):
                    sway = desktop.Sway(mode="1024x768")
                    self.addCleanup(sway.close)
                    env = sway.client_env()
                    program, said = self.start(self.namespace(with_interface), env,
                                               unprivileged)
                    time.sleep(BOX_SHOWN_AFTER)

                    def shown_box():
                        windows = [w for w in sway.windows() if w["pid"] == program.pid]
                        return windows if any(w["name"] == "pellorin" for w in windows) else None
                    windows = desktop.wait_for(shown_box, BOX_LATE_BY, 0.1) or []
                    if ending == "Escape":
                        sway.screenshot(f"failed-start-{name}-sway.png")
                    boxes = [w for w in windows if w["name"] == "pellorin"]
                    self.assertEqual(len(boxes), 1, f"{windows}; the program said: {said()}")
                    box = boxes[0]
                    self.assertTrue(box["focused"], "the message box has no focus")
                    for splash in windows[windows.index(box) + 1:]:
                        self.assertFalse(overlaps(
                            tuple(splash["rect"][k] for k in ("x", "y", "width", "height")),
                            tuple(box["rect"][k] for k in ("x", "y", "width", "height"))),
                            f"the splash lies over the message box: {windows}")
                    for _ in range(3):
                        if not any(w["name"] == "pellorin" for w in sway.windows()
                                   if w["pid"] == program.pid):
                            break
                        sway.message("[pid=%d title=\"^pellorin$\"] focus" % program.pid)
                        self.press(sway, "Return")
                        time.sleep(0.5)
                    monitor = desktop.wait_for(
                        lambda: desktop.monitor_of(sway.windows(), program.pid), 10)
                    self.assertTrue(monitor, "no empty window: " + said())
                    self.press(sway, ending)
                    try:
                        program.wait(EXIT_TIMEOUT)
                    except subprocess.TimeoutExpired:
                        self.fail(f"{ending} did not end the empty window")

    @staticmethod
    def press(sway, key):
        # No input device on the headless backend: the key comes from a virtual keyboard, once
        # the client has taken in the keymap the new keyboard announces.
        run("wtype", "-s", "300", "-k", key, env=sway.client_env())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: failed_start_test.py PROGRAM")
    PROGRAM = sys.argv[1]
    skip_when(missing_prerequisite())
    sys.exit(run_tests(sys.argv[2:]))
