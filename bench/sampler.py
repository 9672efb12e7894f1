"""Watches the two vok.exe processes while VOK's runs of a row are timed: their peak resident
memory, how long their main windows take to answer a WM_GETTEXT, and the processor time they
and their wineservers take."""

import contextlib
import os
import threading
import time

import voktest


def linux_pid_of(exe_folder):
    """The Linux pid of the wine process running the vok.exe in that folder."""
    marker = exe_folder.replace("/", "\\").lower()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().decode("latin-1").lower()
        except OSError:
            continue
        if "vok.exe" in cmdline and (marker in cmdline or exe_folder.lower() in cmdline):
            return int(entry)
    return None


def cpu_seconds(pid):
    """User and system time of a process so far, its ended threads included."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Sampler:
    """In threads of its own, while measuring() is on: the RSS of some processes every 100 ms and
    the WM_GETTEXT round trip of some windows every 20 ms (each window through a driver of its
    own, so that a slow answer delays no other look)."""

    def __init__(self, pids, windows, busy):
        self.pids = pids  # side: pid
        self.windows = windows  # list of (driver, hwnd)
        self.busy = busy  # name: pid of each process whose processor time is counted
        self.peak = {side: 0 for side in pids}
        self.pings = []
        self.cpu = {name: 0.0 for name in busy}
        self.wall = 0.0
        self.files = 0
        self.running = False
        self.on = False

    def __enter__(self):
        self.running = True
        self.threads = [threading.Thread(target=self._memory, daemon=True)]
        for driver, hwnd in self.windows:
            self.threads.append(threading.Thread(target=self._ping, args=(driver, hwnd), daemon=True))
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.running = False
        for thread in self.threads:
            thread.join()

    @contextlib.contextmanager
    def measuring(self, files=0):
        """Samples during the block, and adds its processor time, its time and its files up."""
        before = {name: cpu_seconds(pid) for name, pid in self.busy.items()}
        began = time.monotonic()
        self.on = True
        try:
            yield
        finally:
            self.on = False
            self.wall += time.monotonic() - began
            self.files += files
            for name, pid in self.busy.items():
                self.cpu[name] += cpu_seconds(pid) - before[name]

    def growth(self, idle):
        """Peak resident memory of each side less its idle figure."""
        return {side: self.peak[side] - idle[side] for side in self.pids}

    def _memory(self):
        while self.running:
            if self.on:
                for side, pid in self.pids.items():
                    self.peak[side] = max(self.peak[side], rss(pid))
            time.sleep(0.1)

    def _ping(self, driver, hwnd):
        while self.running:
            if not self.on:
                time.sleep(0.005)
                continue
            began = time.monotonic()
            try:
                self.pings.append(int(driver.call("ping", hwnd, timeout=30)[0]) / 1000.0)
            except voktest.DriverError:
                self.pings.append(5000.0)
            rest = 0.02 - (time.monotonic() - began)
            if rest > 0:
                time.sleep(rest)
