"""Ending a process a test started in a session of its own (start_new_session=True) together with
everything it started in turn: SIGTERM to its process group, then SIGKILL to what is left."""
import os
import signal
import subprocess
import time

GRACE = 5.0  # seconds the group has after each signal


def group_gone(process):
    """True once the process (reaped here) and every process of its group ended."""
    process.poll()
    try:
        os.killpg(process.pid, 0)
        return False
    except ProcessLookupError:
        return True


def ended_within(process, seconds, whole_group):
    if not whole_group:
        try:
            process.wait(seconds)
            return True
        except subprocess.TimeoutExpired:
            return False
    end = time.monotonic() + seconds
    while not group_gone(process):
        if time.monotonic() >= end:
            return False
        time.sleep(0.02)
    return True


def stop_group(process, whole_group=False, kill_rest=False):
    """Ends the process's group and reaps the process. SIGKILL follows SIGTERM when the process
    has not ended GRACE seconds later; with whole_group, when any process of its group has not
    (a daemon it started that must not outlive it). With kill_rest, what is left of the group
    once the process ended gets SIGKILL at once: helpers that need no grace of their own (a
    compositor's XWayland), whose SIGTERM would only cost the test time."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        if ended_within(process, GRACE, whole_group) and not kill_rest:
            break
    process.wait()
