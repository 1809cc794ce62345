#!/usr/bin/env python3
"""Desktop notifications on a LAN of network namespaces: a station with its window (on Xvfb, with
a private session bus) watches headless stations, and the notification server on that bus
(python3-dbusmock's notification daemon, which logs every call) says what it was asked to show.

- a station ended: one notification naming it within 15 s; its default action brings the
  minimised window back;
- hosts judged against a known-hosts file (a host that runs no station registers a name): one
  that the file lacks is one notification naming it, one that takes a known host's name from
  another address is one notification telling so;
- three ended together: one notification naming all three;
- 12 stations on a LAN that loses half the datagrams, for a minute: no notification;
- no server on the bus, a server that fails every call, no bus at all: nothing shown, at most
  one line on standard error, and the window keeps working (its list still follows the LAN);
- PELLORIN_NOTIFY=off: nothing shown.

With PELLORIN_SCREENSHOTS set to a folder, a station ended and an unknown host are also shown by
dunst, and the screen is kept there.

Arguments: the program, tools/netns-lan.sh, then the test methods to run (`Class.method`; all
when none). Exit status 77 when the tools are missing.
"""
import os
import re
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

PROGRAM = NETNS_LAN = None
SYSTEM_PYTHON = "/usr/bin/python3"  # where Debian's python3-dbusmock lives
SCREENSHOTS = os.environ.get("PELLORIN_SCREENSHOTS")
HEARD_TIMEOUT = 20.0
TOLD_WITHIN = 15.0
LOSSY_RUN = 60.0


def missing_prerequisite():
    if os.geteuid() != 0:
        return "network namespaces need root"
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "gdbus", "dbus-daemon", "ip", "nft",
                 SYSTEM_PYTHON):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbusmock"], capture_output=True).returncode:
        return "python3-dbusmock is not installed"
    return None


def wait_for(condition, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def register_name(lan, host, name):
    """Registers `name` (suffix 00, unique) on the LAN as a B-node does, from `host`, which runs
    no station: a name registration request (RFC 1002 4.2.2) broadcast three times."""
    script = r"""
import socket, struct, sys, time
name, address = sys.argv[1], socket.inet_aton(sys.argv[2])
raw = name.ljust(15).encode()[:15] + b"\x00"
# RFC 1002 4.1: each half-byte of the name as a letter from "A", length first, no scope.
encoded = bytes([32]) + bytes(65 + (b >> shift & 15) for b in raw for shift in (4, 0)) + b"\x00"
packet = (struct.pack(">HHHHHH", 0x5151, 0x2910, 1, 0, 0, 1) + encoded + struct.pack(">HH", 32, 1)
          + struct.pack(">HHHIHH", 0xC00C, 32, 1, 300000, 6, 0) + address)
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind(("", 137))
for _ in range(3):
    sock.sendto(packet, ("10.213.0.255", 137))
    time.sleep(0.25)
"""
    subprocess.run(["ip", "netns", "exec", lan.hosts[host], SYSTEM_PYTHON, "-c", script, name,
                    f"10.213.0.{host}"], check=True, timeout=20)


class Started:
    """A process of the test's, in a session of its own: closing ends it and all it spawned."""

    def __init__(self, argv, **kwargs):
        self.process = subprocess.Popen(argv, start_new_session=True, **kwargs)

    def close(self):
        stop_group(self.process)


class Lan:
    """tools/netns-lan.sh holding a LAN of `hosts` namespaces until closed."""

    def __init__(self, hosts):
        self.script = subprocess.Popen([NETNS_LAN, "-n", str(hosts), "hold"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.hosts = {}
        for line in self.script.stdout:
            line = line.strip()
            if line == "ready":
                break
            key, _, value = line.partition("=")
            if key.startswith("host"):
                self.hosts[int(key[4:])] = value
        if len(self.hosts) != hosts:
            raise RuntimeError("the LAN did not come up")

    def run_in(self, host, *command):
        return subprocess.run(["ip", "netns", "exec", self.hosts[host]] + list(command),
                              capture_output=True, text=True, timeout=20).stdout

    def close(self):
        self.script.stdin.close()
        self.script.wait(30)


class Desk:
    """What the user at the desk has: an X display and a session bus of the test's own."""

    def __init__(self, bus=True):
        self.folder = tempfile.mkdtemp(prefix="pellorin-notify.")
        self.started = []
        self.bus = None
        read, write = os.pipe()
        # -noreset: the server stays as it is between the clients that come and go.
        self.started.append(Started(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                    pass_fds=(write,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        self.started.append(Started(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
        if bus:
            self.bus = "unix:path=" + os.path.join(self.folder, "bus")
            self.started.append(Started(["dbus-daemon", "--session", "--nofork",
                                         "--address=" + self.bus],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for(lambda: os.path.exists(os.path.join(self.folder, "bus")), 10)
        self.log = os.path.join(self.folder, "notifications.log")

    def env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.folder, "DISPLAY": self.display,
               # A runtime folder without a bus socket: only the address given is used.
               "XDG_RUNTIME_DIR": self.folder}
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        # The sanitizers' settings, and the mark by which tools/test.sh finds what tests leave.
        env.update({k: v for k, v in os.environ.items()
                    if k.split("_")[0] in ("ASAN", "LSAN", "TSAN", "UBSAN")
                    or k == "PELLORIN_TEST_RUN"})
        env.update(extra)
        return env

    def serve_notifications(self, failing=False):
        """The mock notification server; failing, every Notify is answered with an error."""
        server = Started([SYSTEM_PYTHON, "-m", "dbusmock", "--template", "notification_daemon",
                          "-l", self.log], env=self.env(), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        self.started.append(server)
        owned = wait_for(lambda: "org.freedesktop.Notifications" in self.bus_names(), 15)
        if not owned:
            raise RuntimeError("the notification server did not come up")
        if failing:
            subprocess.run(["gdbus", "call", "--session", "--dest",
                            "org.freedesktop.Notifications", "--object-path",
                            "/org/freedesktop/Notifications", "--method",
                            "org.freedesktop.DBus.Mock.AddMethod",
                            "org.freedesktop.Notifications", "Notify", "susssasa{sv}i", "u",
                            "raise dbus.exceptions.DBusException('refused', "
                            "name='org.freedesktop.DBus.Error.Failed')"],
                           env=self.env(), check=True, capture_output=True, timeout=10)

    def serve_with_dunst(self):
        self.started.append(Started(["dunst"], env=self.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
        wait_for(lambda: "org.freedesktop.Notifications" in self.bus_names(), 15)

    def bus_names(self):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.ListNames"], env=self.env(),
                              capture_output=True, text=True).stdout

    def notifications(self):
        """The Notify calls the server logged, each as its text up to its actions (a body's
        lines included; the hints, the icon's pixels among them, left out)."""
        try:
            with open(self.log, errors="replace") as f:
                calls = re.split(r"\n(?=[0-9.]+ )", f.read())
        except FileNotFoundError:
            return []
        return [re.sub(r"\] \{.*", "]", call, flags=re.S) for call in calls if " Notify " in call]

    def viewable(self, window):
        return "IsViewable" in subprocess.run(["xwininfo", "-id", window], env=self.env(),
                                              capture_output=True, text=True).stdout

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(SCREENSHOTS, name)],
                       env=self.env(), check=True, timeout=20)

    def close(self):
        for started in reversed(self.started):
            started.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class NotificationTest(unittest.TestCase):
    def lan(self, hosts, lossy=False):
        lan = Lan(hosts)
        self.addCleanup(lan.close)
        if lossy:
            for host in lan.hosts:
                lan.run_in(host, "sh", "-c",
                           "nft add table inet loss && nft add chain inet loss input '{ type "
                           "filter hook input priority 0; policy accept; }' && nft add rule inet "
                           "loss input udp dport 138 numgen random mod 100 '<' 50 counter drop")
        return lan

    def desk(self, **kwargs):
        desk = Desk(**kwargs)
        self.addCleanup(desk.close)
        return desk

    def station(self, lan, host, env):
        """The program on a host as HOST<n>; its standard error goes to a file."""
        errors = tempfile.NamedTemporaryFile(prefix="pellorin-station.", delete=False)
        self.addCleanup(os.unlink, errors.name)
        env = dict(env, NB_COMPUTERNAME=f"HOST{host}")
        if "PELLORIN_TEST_RUN" in os.environ:
            env["PELLORIN_TEST_RUN"] = os.environ["PELLORIN_TEST_RUN"]
        env.pop("NB_SERVICE", None)
        started = Started(["ip", "netns", "exec", lan.hosts[host], PROGRAM], env=env,
                          stdout=subprocess.DEVNULL, stderr=errors)
        self.addCleanup(started.close)
        started.errors = errors.name
        return started

    def watch(self, lan, desk, headless_hosts, **window_env):
        """The window on host 1, headless stations on the others, once the window's list (seen
        through its snapshot) shows every station: the window, the stations, the snapshot."""
        snapshot = os.path.join(desk.folder, "snapshot")
        watcher = self.station(lan, 1, desk.env(UI_SNAPSHOT=snapshot, **window_env))
        stations = {h: self.station(lan, h, {"PATH": "/usr/bin:/bin", "UI_HEADLESS": "1"})
                    for h in headless_hosts}

        def all_heard():
            try:
                with open(snapshot) as f:
                    text = f.read()
            except FileNotFoundError:
                return False
            return all(f"HOST{h}" in text for h in headless_hosts)
        self.assertTrue(wait_for(all_heard, HEARD_TIMEOUT), "the window did not hear them all")
        return watcher, stations, snapshot

    def test_a_station_ended_and_three_ended_together_are_one_notification_each(self):
        lan = self.lan(5)
        desk = self.desk()
        desk.serve_notifications()
        watcher, stations, _ = self.watch(lan, desk, [2, 3, 4, 5])
        self.assertEqual(desk.notifications(), [], "news before any station ended")

        stations[2].close()
        told = wait_for(desk.notifications, TOLD_WITHIN)
        self.assertEqual(len(told), 1, told)
        self.assertIn('"HOST2 is down"', told[0])
        self.assertIn("pellorin", told[0])

        time.sleep(3)
        for host in (3, 4, 5):
            os.killpg(stations[host].process.pid, signal.SIGKILL)
        told = wait_for(lambda: desk.notifications()[1:], TOLD_WITHIN)
        time.sleep(4)  # anything that would follow a first notice
        told = desk.notifications()[1:]
        self.assertEqual(len(told), 1, told)
        self.assertIn('"3 stations down: HOST3, HOST4, HOST5"', told[0])
        with open(watcher.errors) as f:
            self.assertNotIn("notification", f.read())

    def known_hosts(self, desk, lines):
        path = os.path.join(desk.folder, "known-hosts")
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        return path

    def told_host(self, desk, watcher):
        """The notifications, once one came and what would follow it had time to."""
        if not wait_for(desk.notifications, TOLD_WITHIN):
            with open(watcher.errors) as f:
                self.fail("no notification; the window said:\n" + f.read())
        time.sleep(4)
        return desk.notifications()

    def test_a_host_the_known_hosts_file_lacks_is_one_notification_naming_it(self):
        lan = self.lan(4)
        desk = self.desk()
        desk.serve_notifications()
        known = self.known_hosts(desk, [f"HOST{h} 10.213.0.{h}" for h in (1, 2, 3)])
        watcher, _, _ = self.watch(lan, desk, [2, 3], PELLORIN_KNOWN_HOSTS=known)
        register_name(lan, 4, "ROGUE")
        told = self.told_host(desk, watcher)
        self.assertEqual(len(told), 1, told)
        self.assertIn('"ROGUE is unknown"', told[0])
        # The body is markup: "<" is written "&lt;".
        self.assertIn('"ROGUE is unknown: address 10.213.0.4, LANA 00, names ROGUE&lt;00&gt;"',
                      told[0])

    def test_a_host_taking_a_known_name_from_another_address_is_told(self):
        lan = self.lan(3)
        desk = self.desk()
        desk.serve_notifications()
        known = self.known_hosts(desk, ["HOST1 10.213.0.1", "HOST2 10.213.0.2"])
        watcher, _, _ = self.watch(lan, desk, [2], PELLORIN_KNOWN_HOSTS=known)
        register_name(lan, 3, "HOST2")
        told = self.told_host(desk, watcher)
        self.assertEqual(len(told), 1, told)
        self.assertIn('"HOST2 is unknown; HOST2<00> is heard from a wrong address"', told[0])
        self.assertIn("HOST2&lt;00&gt; is heard from address 10.213.0.3, LANA 00, which the "
                      "known-hosts file does not give it", told[0])

    def test_turned_off_by_the_environment_nothing_is_shown(self):
        lan = self.lan(2)
        desk = self.desk()
        desk.serve_notifications()
        watcher, stations, _ = self.watch(lan, desk, [2], PELLORIN_NOTIFY="off")
        stations[2].close()
        time.sleep(TOLD_WITHIN)
        self.assertEqual(desk.notifications(), [])
        self.assertIsNone(watcher.process.poll(), "the window ended")

    def test_the_default_action_brings_the_minimised_window_back(self):
        lan = self.lan(2)
        desk = self.desk()
        desk.serve_notifications()
        _, stations, _ = self.watch(lan, desk, [2])
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pellorin$"],
                                env=desk.env(), capture_output=True, text=True).stdout.split()
        self.assertEqual(len(window), 1, "no one monitor window")
        stations[2].close()
        self.assertTrue(wait_for(desk.notifications, TOLD_WITHIN), "no notification")
        subprocess.run(["xdotool", "windowminimize", "--sync", window[0]], env=desk.env(),
                       check=True, timeout=10)
        self.assertFalse(desk.viewable(window[0]))
        # The user clicks the notification: the server (its first, id 1) says so.
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications", "--method",
                        "org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.Notifications",
                        "ActionInvoked", "us", "[<uint32 1>, <'default'>]"],
                       env=desk.env(), check=True, capture_output=True, timeout=10)
        self.assertTrue(wait_for(lambda: desk.viewable(window[0]), 5),
                        "the window stayed minimised")

    def test_a_lossy_lan_gives_no_notification_in_a_minute(self):
        hosts = 12
        lan = self.lan(hosts, lossy=True)
        desk = self.desk()
        desk.serve_notifications()
        self.watch(lan, desk, range(2, hosts + 1))
        time.sleep(LOSSY_RUN)
        self.assertEqual(desk.notifications(), [])
        dropped = lan.run_in(2, "nft", "list", "chain", "inet", "loss", "input")
        self.assertNotIn("counter packets 0 ", dropped, "the LAN lost nothing")

    def without_a_working_server(self, case):
        """Nothing is shown, at most one line on standard error, and the window keeps working."""
        lan = self.lan(3)
        desk = self.desk(bus=case != "no bus")
        if case == "failing server":
            desk.serve_notifications(failing=True)
        watcher, stations, snapshot = self.watch(lan, desk, [2, 3])
        stations[2].close()
        time.sleep(TOLD_WITHIN)
        stations[3].close()
        # The window still follows the LAN: the second station's end is in its list.
        self.assertTrue(wait_for(lambda: "HOST3" in open(snapshot).read() and
                                 open(snapshot).read().count("Inactive") >= 2,
                                 TOLD_WITHIN), open(snapshot).read())
        self.assertIsNone(watcher.process.poll(), "the window ended")
        with open(watcher.errors) as f:
            said = [line for line in f if "notification" in line]
        self.assertLessEqual(len(said), 1, said)
        if case == "failing server":
            self.assertTrue(desk.notifications(), "the server was never asked")

    def test_without_a_notification_server_nothing_is_shown_and_the_window_keeps_working(self):
        self.without_a_working_server("no server")

    def test_with_a_failing_server_nothing_is_shown_and_the_window_keeps_working(self):
        self.without_a_working_server("failing server")

    def test_without_a_session_bus_nothing_is_shown_and_the_window_keeps_working(self):
        self.without_a_working_server("no bus")

    @unittest.skipUnless(SCREENSHOTS and shutil.which("dunst"), "for screenshots, with dunst")
    def test_dunst_shows_a_station_ended(self):
        lan = self.lan(4)
        desk = self.desk()
        desk.serve_with_dunst()
        _, stations, _ = self.watch(lan, desk, [2, 3, 4])
        stations[2].close()
        time.sleep(TOLD_WITHIN)
        desk.screenshot("notification-station-down.png")
        for host in (3, 4):
            os.killpg(stations[host].process.pid, signal.SIGKILL)
        time.sleep(TOLD_WITHIN)
        desk.screenshot("notification-stations-down.png")

    @unittest.skipUnless(SCREENSHOTS and shutil.which("dunst"), "for screenshots, with dunst")
    def test_dunst_shows_an_unknown_host(self):
        lan = self.lan(3)
        desk = self.desk()
        desk.serve_with_dunst()
        known = self.known_hosts(desk, ["HOST1 10.213.0.1", "HOST2 10.213.0.2"])
        self.watch(lan, desk, [2], PELLORIN_KNOWN_HOSTS=known)
        register_name(lan, 3, "ROGUE")
        time.sleep(6)  # told within the gathering after the census's next reading
        desk.screenshot("notification-unknown-host.png")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: notification_test.py PROGRAM NETNS_LAN")
    PROGRAM, NETNS_LAN = sys.argv[1], sys.argv[2]
    skip_when(missing_prerequisite())
    sys.exit(run_tests(sys.argv[3:]))
