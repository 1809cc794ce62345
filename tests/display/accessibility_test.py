#!/usr/bin/env python3
"""The monitor's window as assistive technology reads it: the station list as a table, its rows
and cells, the selection following the keyboard, cell changes announced, the QUIT button by its
name and its key; on Xvfb (with openbox) and on headless sway (native Wayland).

The test starts a private session bus and the accessibility bus launcher on it (which starts the
accessibility bus and its registry), and reads the program's window through pyatspi, as a
screen reader does. It ends them and everything they started when it ends. The program runs on
the simulated LAN of four stations.

Arguments: the program, then the test methods to run (`Class.method`; all when none). Exit
status 77 when the accessibility bus or a desktop cannot be had here. With PELLORIN_SCREENSHOTS
set to a folder, screenshots of the window are kept there.
"""
import ctypes
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import wayland_desktop_test as wayland  # noqa: E402  (sway as an unprivileged user)
from process_group import stop_group  # noqa: E402
from unittest_run import run_tests, skip_when  # noqa: E402

PROGRAM = None
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SESSION_BUS_CONFIG = "/usr/share/dbus-1/session.conf"
COLUMNS = ["#A", "Name", "Node Address", "Minutes Running", "Status", "Error"]
STATIONS = 4
ROWS = STATIONS + 1  # and this station's own row
START_TIMEOUT = 20.0
SCREENSHOTS = os.environ.get("PELLORIN_SCREENSHOTS")
pyatspi = None  # imported once the private buses are up: it connects to them on import


def missing_prerequisite():
    for tool in ("dbus-daemon", BUS_LAUNCHER, "Xvfb", "openbox", "xdotool", "unshare"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if not os.path.exists(SESSION_BUS_CONFIG):
        return "the session bus has no configuration"
    # Found, not imported: pyatspi connects to the accessibility bus on import.
    if importlib.util.find_spec("pyatspi") is None:
        return "pyatspi is not installed"
    return None


def adopt_orphans():
    """Makes this process the parent of the daemons its children start, so they are reaped."""
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


class AccessibilityBus:
    """A session bus of the test's own and the accessibility bus that its launcher starts."""

    def __init__(self):
        # The desktop's session bus, but one that starts no service itself: what runs on it,
        # the test started.
        self.folder = tempfile.mkdtemp(prefix="pellorin-bus.")
        config = os.path.join(self.folder, "session.conf")
        with open(SESSION_BUS_CONFIG) as f:
            text = f.read().replace("<standard_session_servicedirs />", "")
        with open(config, "w") as f:
            f.write(text.replace("unix:tmpdir=/tmp", f"unix:dir={self.folder}"))
        self.session = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.address = self.session.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("the session bus did not come up")
        # In a folder of its own: by default the accessibility bus listens at a path of the
        # user's, where another session's would be.
        self.launcher = subprocess.Popen(
            [BUS_LAUNCHER, "--launch-immediately"],
            env={"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.address,
                 "HOME": self.folder, "XDG_RUNTIME_DIR": self.folder},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        owned = wayland.wait_for(lambda: "true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.a11y.Bus"], env={"DBUS_SESSION_BUS_ADDRESS": self.address},
            capture_output=True, text=True).stdout, 10, 0.1)
        if not owned:
            self.close()
            raise RuntimeError("the accessibility bus did not come up")

    def close(self):
        # The launcher's group holds the accessibility bus and the registry it started; the
        # registry, started as a daemon, is this process's child (see adopt_orphans) and is
        # reaped here.
        stop_group(self.launcher)
        stop_group(self.session)
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    break
            except ChildProcessError:
                break
        shutil.rmtree(self.folder, ignore_errors=True)


class XDesktop:
    """Xvfb with openbox; the program's session folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pellorin-a11y.")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        self.wm = subprocess.Popen(["openbox"], env=self.client_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        time.sleep(1)

    def client_env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.folder, "XDG_RUNTIME_DIR": self.folder,
               "DISPLAY": self.display}
        env.update(extra)
        return env

    def press(self, key):
        subprocess.run(["xdotool", "key", key], env=self.client_env(), check=True, timeout=10)

    def screenshot(self, name):
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(SCREENSHOTS, name)],
                           env=self.client_env(), check=True, timeout=20)

    def close(self):
        stop_group(self.wm)
        stop_group(self.xvfb)
        shutil.rmtree(self.folder, ignore_errors=True)


class SwayDesktop(wayland.Sway):
    """Headless sway; the program runs on it as a native Wayland client. Its seat has a keyboard,
    as a user's has, so the window it shows takes the keyboard focus."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.keyboard = subprocess.Popen(["wtype", "-s", "3600000"], env=self.client_env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)

    def close(self):
        stop_group(self.keyboard)
        super().close()

    def client_env(self, **extra):
        return super().client_env(DISPLAY=None, **extra)

    def press(self, key):
        subprocess.run(["wtype", "-k", key], env=self.client_env(), check=True, timeout=10)


def program_application(pid):
    """The program's application on the accessibility bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            pass
    return None


def descendants(accessible):
    """Every object below, the cells of a table excepted (a screen reader asks for those)."""
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        if child.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
            yield from descendants(child)


def describe(accessible, depth=0):
    """The tree as a screen reader sees it, for a failure's message."""
    lines = [f"{'  ' * depth}{accessible.getRoleName()} {accessible.name!r}"]
    if accessible.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                lines += describe(child, depth + 1)
    return lines


def rows_of(table):
    return [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
            for r in range(table.nRows)]


def name_changes(seconds):
    """The accessible-name changes announced within the span, as (source, new name)."""
    seen = []

    def on_event(event):
        seen.append((event.source, event.source.name))

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name")
    from gi.repository import GLib
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name")
    return seen


class AccessibilityTest(unittest.TestCase):
    def run_program(self, desktop):
        self.errors = tempfile.TemporaryFile()
        self.addCleanup(self.errors.close)
        process = subprocess.Popen([PROGRAM], env=desktop.client_env(
            NB_SERVICE=f"sim:{STATIONS}", DBUS_SESSION_BUS_ADDRESS=BUS.address),
            stdout=subprocess.DEVNULL, stderr=self.errors)

        def end():
            process.terminate()
            try:
                process.wait(8)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

        self.addCleanup(end)
        return process

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")[-3000:]

    def window_of(self, process):
        """The monitor's frame once the list shows every station."""
        def ready():
            app = program_application(process.pid)
            if app is None:
                return None
            frame = next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                          if w is not None and w.name == wayland.TITLE), None)
            if frame is None:
                return None
            table = next((d for d in descendants(frame)
                          if d.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE)), None)
            if table is None or table.queryTable().nRows < ROWS:
                return None
            return frame, table

        found = wayland.wait_for(ready, START_TIMEOUT, 0.5)
        if not found:
            app = program_application(process.pid)
            self.fail("no table of the stations; the window reads:\n" +
                      ("\n".join(describe(app)) if app else "(no application on the bus)") +
                      "\nthe program said:\n" + self.error_output())
        return found

    def check_window(self, desktop, screenshot):
        process = self.run_program(desktop)
        frame, table_object = self.window_of(process)
        table = table_object.queryTable()

        with self.subTest("the columns by their headers"):
            self.assertEqual(table.nColumns, len(COLUMNS))
            self.assertEqual([table.getColumnHeader(c).name for c in range(table.nColumns)],
                             COLUMNS)
        rows = rows_of(table)
        with self.subTest("a row per station, each cell's text"):
            self.assertEqual(len(rows), ROWS, rows)
            for row in rows:
                self.assertTrue(row[0].isdigit(), row)  # the LANA
                self.assertTrue(row[1].strip(), row)  # the station's name
                self.assertRegex(row[2], r"^([0-9A-F]{2}[:-]?){5}[0-9A-F]{2}$", row)
                self.assertIn(row[4], ("Local", "Active", "Inactive"), row)
            self.assertEqual(len({row[1] for row in rows}), ROWS, rows)
            self.assertEqual([row[4] for row in rows].count("Local"), 1, rows)

        with self.subTest("the QUIT button by its name"):
            quit_button = next((d for d in descendants(frame) if d.name == "QUIT"), None)
            self.assertIsNotNone(quit_button, "\n".join(describe(frame)))
            self.assertEqual(quit_button.getRole(), pyatspi.ROLE_PUSH_BUTTON)
            self.assertEqual(quit_button.queryAction().getName(0), "click")
            # No mnemonic; Escape, the dialog's cancel key, does what the click does.
            self.assertEqual(quit_button.queryAction().getKeyBinding(0), ";;Escape")

        with self.subTest("the selection follows the Down key"):
            table_object.queryComponent().grabFocus()
            self.assertTrue(wayland.wait_for(
                lambda: table_object.getState().contains(pyatspi.STATE_FOCUSED), 5, 0.1),
                "the list did not take the focus")
            selected = []
            for _ in range(2):
                desktop.press("Down")
                self.assertTrue(wayland.wait_for(
                    lambda: list(table.getSelectedRows()) != selected[-1:] and
                    len(table.getSelectedRows()) == 1, 5, 0.1), "the selection did not move")
                selected += list(table.getSelectedRows())
                focused = [c for c in range(table.nColumns) if table.getAccessibleAt(
                    selected[-1], c).getState().contains(pyatspi.STATE_FOCUSED)]
                self.assertEqual(len(focused), 1, "one cell of the row has the focus")
                self.assertTrue(table.getAccessibleAt(selected[-1], 0).getState().contains(
                    pyatspi.STATE_SELECTED))
            self.assertEqual(selected[1], selected[0] + 1, selected)
            # A row is selected as a whole, its first cell standing for it.
            self.assertEqual(table_object.querySelection().nSelectedChildren, 1)
            desktop.screenshot(screenshot)

        with self.subTest("a cell's change is announced"):
            # Stations are marked inactive every 8 s until they are heard again, their minutes
            # and error rates move on: within 20 s a cell changes.
            for r in range(ROWS):  # asked for: a change is told for the cells asked for
                for c in range(table.nColumns):
                    table.getAccessibleAt(r, c)
            before = rows_of(table)
            changes = name_changes(20)
            # A cell's position reads as (success, row, column).
            told = [(tuple(cell.queryTableCell().position)[-2:], name) for cell, name in changes]
            self.assertTrue(told, "no cell change announced")
            self.assertNotEqual(before, rows_of(table))
            # Each news names a cell of the table and carries a text that column shows.
            shows = {4: r"^(Local|Active|Inactive)$", 5: r"^[0-9]+%$", 3: r"^[0-9]+$"}
            for (row, column), name in told:
                self.assertLess(row, ROWS, told)
                self.assertIn(column, shows, told)
                self.assertRegex(name, shows[column], told)

        with self.subTest("QUIT's action ends the program"):
            self.assertTrue(quit_button.queryAction().doAction(0))
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                self.fail("the program did not end")
            self.assertEqual(process.returncode, 0)


    def check_message_box(self, desktop):
        # Started in a network namespace of its own with nothing in it (no NetBIOS service can
        # send from there), the program finds no adapter and says so in a message box.
        self.errors = tempfile.TemporaryFile()
        self.addCleanup(self.errors.close)
        process = subprocess.Popen(["unshare", "-n", PROGRAM], env=desktop.client_env(
            DBUS_SESSION_BUS_ADDRESS=BUS.address), stdout=subprocess.DEVNULL, stderr=self.errors)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))

        def alert():
            app = program_application(process.pid)
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []
            return next((w for w in windows
                         if w is not None and w.getRole() == pyatspi.ROLE_ALERT), None)

        box = wayland.wait_for(alert, START_TIMEOUT, 0.5)
        self.assertIsNotNone(box, "no alert; the program said:\n" + self.error_output())
        self.assertIn("no LAN to monitor", box.description)
        labels = [d.name for d in descendants(box) if d.getRole() == pyatspi.ROLE_LABEL]
        self.assertIn(box.description, labels)
        ok = next(d for d in descendants(box) if d.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        self.assertEqual(ok.name, "OK")


class AccessibilityOnXvfbTest(AccessibilityTest):
    def test_list_and_button_read_on_x11(self):
        desktop = XDesktop()
        self.addCleanup(desktop.close)
        self.check_window(desktop, "accessible-x11.png")

    def test_message_box_read_on_x11(self):
        desktop = XDesktop()
        self.addCleanup(desktop.close)
        self.check_message_box(desktop)


class AccessibilityOnSwayTest(AccessibilityTest):
    def test_list_and_button_read_on_wayland(self):
        reason = wayland.missing_prerequisite() or (None if shutil.which("wtype")
                                                   else "wtype is not installed")
        if reason:
            self.skipTest(reason)
        desktop = SwayDesktop(mode="1024x768")
        self.addCleanup(desktop.close)
        self.check_window(desktop, "accessible-wayland.png")

    def test_message_box_read_on_wayland(self):
        reason = wayland.missing_prerequisite()
        if reason:
            self.skipTest(reason)
        desktop = SwayDesktop(mode="1024x768")
        self.addCleanup(desktop.close)
        self.check_message_box(desktop)


BUS = None

if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: accessibility_test.py PROGRAM")
    PROGRAM = wayland.PROGRAM = sys.argv[1]
    skip_when(missing_prerequisite())
    adopt_orphans()
    BUS = AccessibilityBus()
    try:
        # pyatspi finds the accessibility bus through the session bus when it is first used.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = BUS.address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.pop("DISPLAY", None)
        import pyatspi  # noqa: F811
        status = run_tests(sys.argv[2:])
    finally:
        BUS.close()
    sys.exit(status)
