"""VOK's side-by-side benchmark: large-file throughput, many small files, resume
verification, memory and responsiveness, each against a reference measured in the same run
(a blocking Winsock copy, nc, scp, xcopy, openssl). Started by bench/run, which builds VOK,
prepares the two Wine prefixes and runs this inside a network namespace of its own.

Environment: VOK_BUILD, VOK_EXE, VOK_DRIVER, VOK_WINE_RUN, BENCH_PREFIX_A, BENCH_PREFIX_B,
BENCH_WORK (scratch folder), BENCH_DATA (folder of the reused 1 GiB file), BENCH_REPEAT,
BENCH_PLOT (the PNG to write), BENCH_SSHD (1: measure scp too), BENCH_ONLY ("small": the
small files alone, for a quick look at them)."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

import plot
import vokpeer
import voktest

GIB = 1 << 30
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))
WORK = os.environ["BENCH_WORK"]
DATA = os.environ["BENCH_DATA"]
PREFIX_A = os.environ["BENCH_PREFIX_A"]
PREFIX_B = os.environ["BENCH_PREFIX_B"]
BUILD = os.environ["VOK_BUILD"]
SIZE = int(os.environ.get("BENCH_SIZE_MIB", "1024")) << 20
LB_GETCOUNT = 0x018B


def log(text):
    print(text, flush=True)


def wine_env(prefix):
    environment = dict(os.environ)
    environment.update(WINEPREFIX=prefix, WINEDEBUG="-all")
    return environment


def make_driver(prefix):
    saved = os.environ.get("WINEPREFIX")
    os.environ["WINEPREFIX"] = prefix
    try:
        return voktest.Driver()
    finally:
        if saved is None:
            del os.environ["WINEPREFIX"]
        else:
            os.environ["WINEPREFIX"] = saved


def make_vok(name, driver):
    vok = voktest.Vok(name, base=os.path.join(WORK, "vok"))
    vok.driver = driver
    vok.encoding = driver.encoding
    return vok.start()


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
    """Samples, in a thread of its own, the RSS of some processes every 100 ms and the WM_GETTEXT
    round trip of some windows every 20 ms (each window through a driver of its own)."""

    def __init__(self, pids, windows):
        self.pids = pids
        self.windows = windows  # list of (driver, hwnd)
        self.peak = {pid: 0 for pid in pids}
        self.pings = []
        self.running = False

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

    def _memory(self):
        while self.running:
            for pid in self.pids:
                self.peak[pid] = max(self.peak[pid], rss(pid))
            time.sleep(0.1)

    def _ping(self, driver, hwnd):
        while self.running:
            began = time.monotonic()
            try:
                self.pings.append(int(driver.call("ping", hwnd, timeout=30)[0]) / 1000.0)
            except voktest.DriverError:
                self.pings.append(5000.0)
            rest = 0.02 - (time.monotonic() - began)
            if rest > 0:
                time.sleep(rest)


class Figures:
    """Times (seconds) of the repetitions of each measurement."""

    def __init__(self):
        self.times = {}
        self.memory = {}
        self.pings = {}

    def add(self, name, seconds):
        self.times.setdefault(name, []).append(seconds)

    def median(self, name):
        return statistics.median(self.times[name])


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    index = min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))
    return ordered[index]


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.exists(path):
        os.unlink(path)


def make_big_file():
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "big-%d.bin" % SIZE)
    if not os.path.exists(path) or os.path.getsize(path) != SIZE:
        log("making a %d MiB file of random bytes (once; reused by later runs)" % (SIZE >> 20))
        with open(path + ".tmp", "wb") as out:
            left = SIZE
            while left:
                block = os.urandom(min(left, 16 << 20))
                out.write(block)
                left -= len(block)
        os.rename(path + ".tmp", path)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    return path


def make_tree():
    root = os.path.join(WORK, "src", "tree")
    if not os.path.isdir(root):
        for folder in range(20):
            sub = os.path.join(root, "folder%02d" % folder)
            os.makedirs(sub)
            for number in range(100):
                with open(os.path.join(sub, "file%03d.dat" % number), "wb") as out:
                    out.write(os.urandom(4096))
    return root


def received_path(inbox, source):
    """Where the receiver stores a file sent from source (its path below the drive)."""
    return os.path.join(inbox, source.lstrip("/"))


def queue_as_dropped(vok, path):
    """Queues a path as a drop would. A drop reaches VOK as a message, after which an idle
    sender takes the entry at once; an LB_ADDSTRING from another process is a sent message,
    which VOK's main loop never sees, so the entry would wait for the next 50 ms tick. A
    posted WM_NULL stands for the drop's own message."""
    vok.queue(path)
    vok.driver.call("post", vok.main, 0, 0, 0)


def completed_count(vok, text):
    return sum(1 for line in vok.log().split("\r\n") if line.startswith(text))


# ----------------------------------------------------------------------------------------
# Measurements


def vok_large(figures, sender, receiver, inbox, big, plot_series):
    target = received_path(inbox, big)
    samples_all = []
    for round_number in range(REPEAT):
        remove(os.path.join(inbox, big.lstrip("/").split("/")[0]))
        done_before = completed_count(receiver, "Reception completed.")
        sent_before = completed_count(sender, "Transmission completed.")
        samples = []
        began = time.monotonic()
        queue_as_dropped(sender, big)
        while True:
            now = time.monotonic() - began
            size = os.path.getsize(target) if os.path.exists(target) else 0
            samples.append((now, size))
            if size == SIZE and completed_count(receiver, "Reception completed.") > done_before:
                break
            if now > 300:
                raise AssertionError("VOK transfer did not complete; receiver log:\n" + receiver.log())
            # A 100 ms step here would add up to a tenth of the time to a 1 GiB transfer.
            time.sleep(0.01)
        seconds = time.monotonic() - began
        figures.add("vok", seconds)
        samples_all.append((seconds, samples))
        voktest.wait_until(lambda: completed_count(sender, "Transmission completed.") > sent_before, 30)
        log("  vok large file %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))
    # The plot shows the run of median time.
    samples_all.sort(key=lambda item: item[0])
    plot_series.extend(samples_all[len(samples_all) // 2][1])
    remove(os.path.join(inbox, big.lstrip("/").split("/")[0]))


def blockcopy(figures, big):
    exe = os.path.join(WORK, "blockcopy.exe")
    shutil.copyfile(os.path.join(BUILD, "blockcopy.exe"), exe)
    out = os.path.join(WORK, "blockcopy-out.bin")
    for round_number in range(REPEAT):
        remove(out)
        receiver = subprocess.Popen(["wine", exe, "recv", "10001", voktest.win_path(out)],
                                    stdout=subprocess.PIPE, env=wine_env(PREFIX_A))
        first = receiver.stdout.readline()
        if b"listening" not in first:
            raise AssertionError("blockcopy recv: %r" % first)
        subprocess.run(["wine", exe, "send", "127.0.0.1", "10001", voktest.win_path(big)],
                       stdout=subprocess.DEVNULL, env=wine_env(PREFIX_B), check=True)
        answer = receiver.stdout.read().decode()
        receiver.wait()
        match = re.search(r"received (\d+) in ([0-9.]+) s", answer)
        if not match or int(match.group(1)) != SIZE:
            raise AssertionError("blockcopy recv: %r" % answer)
        seconds = float(match.group(2))
        figures.add("blockcopy", seconds)
        log("  blocking Winsock copy %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))
    remove(out)


def netcat(figures, big):
    out = os.path.join(WORK, "nc-out.bin")
    for round_number in range(REPEAT):
        remove(out)
        with open(out, "wb") as sink:
            receiver = subprocess.Popen(["nc", "-l", "127.0.0.1", "10003"], stdout=sink)
            voktest.wait_until(lambda: b":2713 " in open("/proc/net/tcp", "rb").read().upper(), 10)
            began = time.monotonic()
            with open(big, "rb") as source:
                subprocess.run(["nc", "-N", "127.0.0.1", "10003"], stdin=source, check=True)
            receiver.wait()
            seconds = time.monotonic() - began
        if os.path.getsize(out) != SIZE:
            raise AssertionError("nc copied %d bytes" % os.path.getsize(out))
        figures.add("nc", seconds)
        log("  nc %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))
    remove(out)


def secure_copy(figures, big):
    ssh_dir = os.environ["BENCH_SSH_DIR"]
    out = os.path.join(WORK, "scp-out.bin")
    command = ["scp", "-q", "-P", "2222", "-i", os.path.join(ssh_dir, "client_key"),
               "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "BatchMode=yes", big, "root@127.0.0.1:" + out]
    for round_number in range(REPEAT):
        remove(out)
        began = time.monotonic()
        subprocess.run(command, check=True)
        seconds = time.monotonic() - began
        if os.path.getsize(out) != SIZE:
            raise AssertionError("scp copied %d bytes" % os.path.getsize(out))
        figures.add("scp", seconds)
        log("  scp %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))
    remove(out)


def vok_small(figures, sender, receiver, inbox, tree):
    count_hwnd = sender.hwnd("send_list_box")
    for round_number in range(REPEAT):
        remove(os.path.join(inbox, tree.lstrip("/").split("/")[0]))
        sent_before = completed_count(sender, "Transmission completed.")
        began = time.monotonic()
        queue_as_dropped(sender, tree)

        def finished():
            return int(sender.driver.call("send", count_hwnd, LB_GETCOUNT, 0, 0)[0]) == 0

        voktest.wait_until(finished, 600, 0.02, "the small files were not all sent")
        seconds = time.monotonic() - began
        sent = completed_count(sender, "Transmission completed.") - sent_before
        files = sum(len(names) for _, _, names in os.walk(received_path(inbox, tree)))
        if files != 2000:
            raise AssertionError("%d files received (%d logged as sent)" % (files, sent))
        figures.add("vok small", seconds)
        log("  vok 2,000 small files %d: %.3f s  %.1f files/s" % (round_number + 1, seconds, 2000 / seconds))
    remove(os.path.join(inbox, tree.lstrip("/").split("/")[0]))


def xcopy(figures, tree):
    """xcopy of the tree in one prefix, less the start-up of an xcopy of an empty folder."""
    empty = os.path.join(WORK, "src", "empty")
    os.makedirs(empty, exist_ok=True)
    out = os.path.join(WORK, "xcopy-out")

    def run(source):
        remove(out)
        began = time.monotonic()
        subprocess.run(["wine", "xcopy", "/E", "/K", "/I", "/Q", voktest.win_path(source), voktest.win_path(out)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=wine_env(PREFIX_A), check=True)
        return time.monotonic() - began

    start_up = statistics.median(run(empty) for _ in range(3))
    log("  xcopy start-up (empty folder): %.3f s, subtracted" % start_up)
    for round_number in range(REPEAT):
        seconds = run(tree) - start_up
        files = sum(len(names) for _, _, names in os.walk(out))
        if files != 2000:
            raise AssertionError("xcopy copied %d files" % files)
        figures.add("xcopy", seconds)
        log("  xcopy /E /K %d: %.3f s  %.1f files/s" % (round_number + 1, seconds, 2000 / seconds))
    remove(out)


def verification(figures, receiver, inbox, big, driver, sampler_windows):
    part = os.path.join(inbox, "part.bin")
    remove(part)
    os.link(big, part)
    receiver.wait_for_connection()
    peer = vokpeer.ScriptedPeer().connect()
    try:
        peer.handshake()
        receiver.wait_connected()
        # Only a partial file, one stamped with the receiver's BaseTime, is digested.
        base_ns = (vokpeer.filetime_from_words(*peer.vok_base_time) - vokpeer.UNIX_EPOCH_FILETIME) * 100
        os.utime(part, ns=(base_ns, base_ns))
        expected = vokpeer.verify2_line(vokpeer.sha1(open(big, "rb").read()))
        with Sampler([], sampler_windows) as sampler:
            for round_number in range(REPEAT):
                began = time.monotonic()
                peer.send_line(vokpeer.verify_line(SIZE, b"", b"part.bin"))
                line = peer.read_line(timeout=120)
                seconds = time.monotonic() - began
                peer.send_line(b"VERIFYSTOP")
                if line != expected:
                    raise AssertionError("VERIFY2 differs: %r" % line[:60])
                figures.add("verify", seconds)
                log("  vok VERIFY %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))
        figures.pings["verify"] = sampler.pings
    finally:
        peer.close()
    remove(part)
    for round_number in range(REPEAT):
        began = time.monotonic()
        subprocess.run(["openssl", "dgst", "-sha1", big], stdout=subprocess.DEVNULL, check=True)
        seconds = time.monotonic() - began
        figures.add("openssl", seconds)
        log("  openssl dgst -sha1 %d: %.3f s  %.0f MB/s" % (round_number + 1, seconds, SIZE / seconds / 1e6))


# ----------------------------------------------------------------------------------------
# The table


def spread(values):
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def report(figures, growth):
    t = figures.times
    rows = []

    def ratio_row(label, ours, reference, target, higher_is_better=True):
        # A ratio of throughputs: the reference's time over ours, per repetition pair.
        if ours not in t or reference not in t:
            return
        ratios = [r / o for o, r in zip(sorted(t[ours]), sorted(t[reference]))]
        median = statistics.median(t[reference]) / statistics.median(t[ours])
        verdict = "ok" if median >= target else "MISSED"
        rows.append("%-34s %6.2f  (%.2f-%.2f)   target >= %.2f  %s" %
                    (label, median, min(ratios), max(ratios), target, verdict))

    log("")
    log("Times in seconds, median (min-max) of %d runs; %d MiB file" % (REPEAT, SIZE >> 20))
    for name in ("vok", "blockcopy", "nc", "scp", "vok small", "xcopy", "verify", "openssl"):
        if name in t:
            extra = ""
            if name in ("vok", "blockcopy", "nc", "scp", "verify", "openssl"):
                extra = "  %5.0f MB/s" % (SIZE / statistics.median(t[name]) / 1e6)
            log("  %-10s %s%s" % (name, spread(t[name]), extra))
    log("")
    log("Ratios (throughput of VOK / throughput of the reference), median (min-max):")
    ratio_row("large file / blocking Winsock copy", "vok", "blockcopy", 0.9)
    if "nc" in t:
        ratio_row("large file / nc", "vok", "nc", 0.0)
    if "scp" in t:
        ratio_row("large file / scp", "vok", "scp", 1.5)
    ratio_row("small files / xcopy /E /K", "vok small", "xcopy", 0.2)
    ratio_row("verification / openssl", "verify", "openssl", 1.0)
    for role, value in growth.items():
        rows.append("%-34s %6.1f MiB              target <= 8 MiB   %s" %
                    ("memory growth, " + role, value / 1048576.0, "ok" if value <= 8 << 20 else "MISSED"))
    for phase, pings in figures.pings.items():
        p99, top = percentile(pings, 0.99), max(pings) if pings else 0
        rows.append("%-34s p99 %5.1f ms  max %6.1f ms  (%d pings)  target 20/100  %s" %
                    ("responsiveness, " + phase, p99, top, len(pings),
                     "ok" if p99 <= 20 and top <= 100 else "MISSED"))
    for row in rows:
        log("  " + row)


def main():
    small_only = os.environ.get("BENCH_ONLY") == "small"
    growth = {}
    big = None if small_only else make_big_file()
    tree = make_tree()
    inbox = os.path.join(WORK, "inbox")
    os.makedirs(inbox, exist_ok=True)
    figures = Figures()
    driver_a, driver_b = make_driver(PREFIX_A), make_driver(PREFIX_B)
    ping_a, ping_b = make_driver(PREFIX_A), make_driver(PREFIX_B)
    receiver = make_vok("receiver", driver_a)
    sender = make_vok("sender", driver_b)
    try:
        receiver.set_save_to(inbox, use_peer_folder=False)
        receiver.wait_for_connection()
        sender.connect("127.0.0.1")
        receiver.wait_connected()
        sender.wait_connected()
        pids = {"receiver": linux_pid_of(receiver.folder), "sender": linux_pid_of(sender.folder)}
        time.sleep(1)
        idle = {role: rss(pid) for role, pid in pids.items()}
        log("idle and connected: receiver %.1f MiB, sender %.1f MiB resident" %
            (idle["receiver"] / 1048576.0, idle["sender"] / 1048576.0))

        windows = [(ping_a, receiver.main), (ping_b, sender.main)]
        if not small_only:
            log("1. large file")
            series = []
            with Sampler(list(pids.values()), windows) as sampler:
                vok_large(figures, sender, receiver, inbox, big, series)
            figures.pings["large file"] = sampler.pings
            growth.update({role + ", large file": sampler.peak[pid] - idle[role] for role, pid in pids.items()})
            plot.throughput_png(os.environ.get("BENCH_PLOT", os.path.join(WORK, "throughput.png")), series)
            blockcopy(figures, big)
            netcat(figures, big)
            if os.environ.get("BENCH_SSHD") == "1":
                secure_copy(figures, big)

        log("2. many small files")
        with Sampler(list(pids.values()), windows) as sampler:
            vok_small(figures, sender, receiver, inbox, tree)
        figures.pings["small files"] = sampler.pings
        growth.update({role + ", small files": sampler.peak[pid] - idle[role] for role, pid in pids.items()})
        xcopy(figures, tree)

        if not small_only:
            log("3. resume verification")
            sender.stop()
            voktest.wait_until(lambda: not receiver.visible("disconnect_button"), 15)
            verification(figures, receiver, inbox, big, driver_a, [(ping_a, receiver.main)])
    finally:
        for vok in (sender, receiver):
            try:
                vok.stop()
            except Exception:
                vok.kill()
        for d in (driver_a, driver_b, ping_a, ping_b):
            d.close()
    report(figures, growth)


if __name__ == "__main__":
    main()
