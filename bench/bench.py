"""VOK's side-by-side benchmark: each row times VOK and its references (a blocking Winsock copy,
nc, scp, xcopy, openssl) alternately within every round, so that each round's ratio comes from
runs a few seconds apart. Started by bench/run, which builds VOK, prepares the two Wine
prefixes and runs this inside a network namespace of its own.

Environment: VOK_BUILD, VOK_EXE, VOK_DRIVER, VOK_WINE_RUN, BENCH_PREFIX_A, BENCH_PREFIX_B,
BENCH_WORK (scratch folder), BENCH_DATA (folder of the reused large file), BENCH_REPEAT (rounds),
BENCH_PLOT (the PNG to write), BENCH_SSHD (1: measure scp too), BENCH_ONLY (the rows to run,
words of ROWS separated by commas or blanks), BENCH_QUICK (1: small sizes, for a look in a few
minutes), BENCH_SIZE_MIB (the large file's size)."""

import hashlib
import os
import re
import shutil
import statistics
import subprocess
import time

import plot
import rounds
import trees
import vokpeer
import voktest
from rounds import log, spread
from reliability_helpers import wineserver_pid
from sampler import Sampler, linux_pid_of, rss

MIB = 1 << 20
QUICK = os.environ.get("BENCH_QUICK") == "1"
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))
WORK = os.environ["BENCH_WORK"]
DATA = os.environ["BENCH_DATA"]
PREFIX_A = os.environ["BENCH_PREFIX_A"]
PREFIX_B = os.environ["BENCH_PREFIX_B"]
BUILD = os.environ["VOK_BUILD"]
SIZE = int(os.environ.get("BENCH_SIZE_MIB", "128" if QUICK else "1024")) * MIB
SMALL_FILES = 500 if QUICK else 2000
MIB_FILES = 40 if QUICK else 200
# The size of the "mib" row's files (BENCH_TREE_KIB), for finding where a worker pays.
TREE_FILE = int(os.environ.get("BENCH_TREE_KIB", "1024")) * 1024
MIXED_FILES, MIXED_FOLDERS = (500, 100) if QUICK else (5000, 1000)
MIXED_SEED = 2024
COST_COUNTS = (125, 500, 2000) if QUICK else (500, 2000, 8000)
ROWS = ("large", "small", "mib", "mixed", "cost", "verify", "plain", "secure")
# The extensions VOK announces by default but the trusted link (the rows of the plain link,
# where two new VOKs would otherwise wait for their users to pair), and with it.
PLAIN_FEATURES = "PIPELINE TOTALS OVERLAP CANCEL CONFIRM UTF8"
SECURE_FEATURES = PLAIN_FEATURES + " SECURE"
LB_GETCOUNT = 0x018B


def wine_env(prefix):
    environment = dict(os.environ)
    environment.update(WINEPREFIX=prefix, WINEDEBUG="-all")
    return environment


def chosen_rows():
    words = os.environ.get("BENCH_ONLY", "").replace(",", " ").split()
    unknown = [word for word in words if word not in ROWS]
    if unknown:
        raise SystemExit("bench: unknown row %s; the rows are %s" % (", ".join(unknown), ", ".join(ROWS)))
    return words or list(ROWS)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.exists(path):
        os.unlink(path)


def empty_folder(folder):
    for name in os.listdir(folder):
        remove(os.path.join(folder, name))


def count_text(number):
    return "{:,}".format(number)


def size_text(size):
    if size >= 1 << 30 and size % (1 << 30) == 0:
        return "%d GiB" % (size >> 30)
    return "%d MiB" % (size >> 20) if size % (1 << 20) == 0 else "%d KiB" % (size >> 10)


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


def received_path(inbox, source):
    """Where the receiver stores a file sent from source (its path below the drive)."""
    return os.path.join(inbox, source.lstrip("/"))


# ----------------------------------------------------------------------------------------
# The two VOKs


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


def stop_voks_and_drivers(voks, drivers):
    """Stops each VOK (killed if it does not stop) and closes the drivers."""
    for vok in voks:
        try:
            vok.stop()
        except Exception:
            vok.kill()
    for driver in drivers:
        driver.close()


def make_vok(name, driver):
    vok = voktest.Vok(name, base=os.path.join(WORK, "vok"))
    vok.driver = driver
    vok.encoding = driver.encoding
    return vok.start()


class Pair:
    """A receiver in prefix A and a sender in prefix B, connected, each with a driver for the
    benchmark's calls and one for the sampler's round trips."""

    def __init__(self):
        self.inbox = os.path.join(WORK, "inbox")
        os.makedirs(self.inbox, exist_ok=True)
        self.driver_a, self.driver_b = make_driver(PREFIX_A), make_driver(PREFIX_B)
        self.ping_a, self.ping_b = make_driver(PREFIX_A), make_driver(PREFIX_B)
        # VOK offers the trusted link by default, and two new VOKs would wait for their users
        # to pair: these rows are the plain link.
        for driver in (self.driver_a, self.driver_b):
            driver.call("setenv", driver.encode("VOK_FEATURES"), driver.encode(PLAIN_FEATURES))
        self.receiver = make_vok("receiver", self.driver_a)
        self.sender = make_vok("sender", self.driver_b)

    def connect(self):
        self.receiver.set_save_to(self.inbox, use_peer_folder=False)
        self.receiver.wait_for_connection()
        self.sender.connect("127.0.0.1")
        self.receiver.wait_connected()
        self.sender.wait_connected()
        if os.environ.get("BENCH_LOG_WINDOWS") == "1":
            # A user who watches the log: each side's log window open through the rows.
            for vok in (self.receiver, self.sender):
                vok.open_log_window()
        self.pids = {"receiver": linux_pid_of(self.receiver.folder), "sender": linux_pid_of(self.sender.folder)}
        self.servers = {"receiver": wineserver_pid(PREFIX_A), "sender": wineserver_pid(PREFIX_B)}
        time.sleep(1)
        self.idle = {side: rss(pid) for side, pid in self.pids.items()}
        log("idle and connected: receiver %.1f MiB, sender %.1f MiB resident" %
            (self.idle["receiver"] / 1048576.0, self.idle["sender"] / 1048576.0))

    def sampler(self, sides=("receiver", "sender")):
        windows = {"receiver": (self.ping_a, self.receiver.main), "sender": (self.ping_b, self.sender.main)}
        busy = {}
        for side in sides:
            busy[side] = self.pids[side]
            if self.servers[side]:
                busy[side + "'s wineserver"] = self.servers[side]
        return Sampler({side: self.pids[side] for side in sides}, [windows[side] for side in sides], busy)

    def send_list_empty(self):
        hwnd = self.sender.hwnd("send_list_box")
        return int(self.sender.driver.call("send", hwnd, LB_GETCOUNT, 0, 0)[0]) == 0

    def queue_as_dropped(self, path):
        """Queues a path as a drop would. A drop reaches VOK as a message, after which an idle
        sender takes the entry at once; an LB_ADDSTRING from another process is a sent message,
        which VOK's main loop never sees, so the entry would wait for the next 50 ms tick. A
        posted WM_NULL stands for the drop's own message."""
        self.sender.queue(path)
        self.sender.driver.call("post", self.sender.main, 0, 0, 0)

    def close(self):
        stop_voks_and_drivers((self.sender, self.receiver), (self.driver_a, self.driver_b, self.ping_a, self.ping_b))


def wait_received(pair, files, target, began, limit):
    """Seconds from began until the sender's SendList is empty and every file of the listing is
    whole and stamped below target: the moment of the look that found it so."""
    while True:
        try:
            idle = pair.send_list_empty()
        except voktest.DriverError as error:
            if not str(error).endswith(": timeout"):
                raise
            idle = False
        if idle:
            looked = time.monotonic()
            missing = trees.copy_complete(files, target)
            if missing is None:
                return looked - began
        if time.monotonic() - began > limit:
            raise AssertionError("VOK's transfer did not end in %d s (%s not received); sender: %r" %
                                 (limit, trees.copy_complete(files, target), pair.sender.status_line))
        time.sleep(0.02)


# ----------------------------------------------------------------------------------------
# One run of each kind, returning its seconds


def drop_page_cache():
    """With BENCH_COLD=1 (as root), the files are read from the disk, not from memory, as on a
    PC where they were not just written."""
    if os.environ.get("BENCH_COLD") != "1":
        return
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as caches:
        caches.write("3\n")


def vok_tree_run(pair, root, files, sampler):
    limit = max(120, len(files) // 20)

    def run():
        empty_folder(pair.inbox)
        drop_page_cache()
        with sampler.measuring(len(files)):
            began = time.monotonic()
            pair.queue_as_dropped(root)
            seconds = wait_received(pair, files, received_path(pair.inbox, root), began, limit)
        empty_folder(pair.inbox)
        return seconds
    return run


def vok_large_run(pair, big, sampler, series):
    """The large file, VOK to VOK, its received size looked at every millisecond (for the
    plot, and as the step of the look is added to VOK's time: the blocking copy times itself
    from its accept to its file's close; a 10 ms step added 5 ms on average, nearly 1 % of a
    GiB at 1.5 GB/s) until it is whole and stamped."""
    target = received_path(pair.inbox, big)
    source = os.stat(big)

    def run():
        empty_folder(pair.inbox)
        samples = []
        with sampler.measuring():
            began = time.monotonic()
            pair.queue_as_dropped(big)
            while True:
                now = time.monotonic() - began
                try:
                    status = os.stat(target)
                except OSError:
                    status = None
                samples.append((now, status.st_size if status else 0))
                if status and trees.whole(status, SIZE, source.st_mtime_ns):
                    break
                if now > 300:
                    raise AssertionError("VOK's transfer of the large file did not end; sender: %r" %
                                         pair.sender.status_line)
                time.sleep(0.001)
        series.append((now, samples))
        voktest.wait_until(pair.send_list_empty, 30, 0.02, "the sender did not finish the large file")
        empty_folder(pair.inbox)
        return now
    return run


def request_cost():
    """Microseconds a wineserver request costs now (bench/requestcost): every small file's
    steps wait for a few dozen of them on each side, so this tells machines apart."""
    answer = subprocess.run(["wine", os.path.join(BUILD, "requestcost.exe")], capture_output=True,
                            env=wine_env(PREFIX_A), check=True).stdout.decode().strip()
    return float(answer)


def blockcopy_run(big):
    exe = os.path.join(WORK, "blockcopy.exe")
    shutil.copyfile(os.path.join(BUILD, "blockcopy.exe"), exe)
    out = os.path.join(WORK, "blockcopy-out.bin")

    def run():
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
        remove(out)
        match = re.search(r"received (\d+) in ([0-9.]+) s", answer)
        if not match or int(match.group(1)) != SIZE:
            raise AssertionError("blockcopy recv: %r" % answer)
        return float(match.group(2))
    return run


def whole_copy_seconds(out, seconds, tool):
    """The seconds of a tool's copy of the large file, once the copy is found whole (and
    removed)."""
    copied = os.path.getsize(out)
    remove(out)
    if copied != SIZE:
        raise AssertionError("%s copied %d bytes" % (tool, copied))
    return seconds


def netcat_run(big):
    out = os.path.join(WORK, "nc-out.bin")

    def run():
        with open(out, "wb") as sink:
            receiver = subprocess.Popen(["nc", "-l", "127.0.0.1", "10003"], stdout=sink)
            voktest.wait_until(lambda: b":2713 " in open("/proc/net/tcp", "rb").read().upper(), 10)
            began = time.monotonic()
            with open(big, "rb") as source:
                subprocess.run(["nc", "-N", "127.0.0.1", "10003"], stdin=source, check=True)
            receiver.wait()
            seconds = time.monotonic() - began
        return whole_copy_seconds(out, seconds, "nc")
    return run


def secure_copy_run(big):
    ssh_dir = os.environ["BENCH_SSH_DIR"]
    out = os.path.join(WORK, "scp-out.bin")
    command = ["scp", "-q", "-P", "2222", "-i", os.path.join(ssh_dir, "client_key"),
               "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "BatchMode=yes", big, "root@127.0.0.1:" + out]

    def run():
        began = time.monotonic()
        subprocess.run(command, check=True)
        return whole_copy_seconds(out, time.monotonic() - began, "scp")
    return run


def xcopy_run(root, files):
    """xcopy /E /K of the tree in prefix A, less that round's xcopy of an empty folder (the
    start-up of a Wine process, which VOK's time does not hold)."""
    empty = os.path.join(WORK, "src", "empty")
    os.makedirs(empty, exist_ok=True)
    out = os.path.join(WORK, "xcopy-out")

    def timed(source):
        remove(out)
        began = time.monotonic()
        subprocess.run(["wine", "xcopy", "/E", "/K", "/I", "/Q", voktest.win_path(source), voktest.win_path(out)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=wine_env(PREFIX_A), check=True)
        return time.monotonic() - began

    def run():
        start_up = timed(empty)
        seconds = timed(root) - start_up
        missing = trees.copy_complete(files, out, stamped=False)
        remove(out)
        if missing is not None:
            raise AssertionError("xcopy did not copy %s" % missing)
        return seconds
    return run


def openssl_run(big):
    def run():
        began = time.monotonic()
        subprocess.run(["openssl", "dgst", "-sha1", big], stdout=subprocess.DEVNULL, check=True)
        return time.monotonic() - began
    return run


def verify_run(peer, expected, sampler):
    """One VERIFY of the whole partial file, from the line sent to the VERIFY2 line read."""
    def run():
        with sampler.measuring():
            began = time.monotonic()
            peer.send_line(vokpeer.verify_line(SIZE, b"", b"part.bin"))
            line = peer.read_line(timeout=120)
            seconds = time.monotonic() - began
        peer.send_line(b"VERIFYSTOP")
        if line != expected:
            raise AssertionError("VERIFY2 differs: %r" % line[:60])
        return seconds
    return run


# ----------------------------------------------------------------------------------------
# The rows


def rate_note(row, name, label, size):
    times = row.times_of(name)
    return "%-38s %s s, %5.0f MB/s at the median" % (label, spread(times), size / statistics.median(times) / 1e6)


def files_note(row, name, label, count):
    times = row.times_of(name)
    return "%-38s %s s, %s ms a file" % (label, spread(times), spread(times, 1000.0 / count, "%.2f"))


def measure_sampled(pair, row, runs_of, sides=("receiver", "sender")):
    """Measures the row's runs, made by runs_of(sampler), watching the VOKs during VOK's runs."""
    with pair.sampler(sides) as sampler:
        rounds.measure(row, runs_of(sampler), REPEAT)
    row.pings, row.growth = sampler.pings, sampler.growth(pair.idle)
    row.cpu, row.wall, row.files = sampler.cpu, sampler.wall, sampler.files


def large_file_row(pair, big, notes):
    title = "%s file" % size_text(SIZE)
    log(title)
    row = rounds.Row(title)
    row.throughput_ratio(title + " / blocking Winsock copy", "vok", "blockcopy", ">= 1.00")
    row.throughput_ratio(title + " / nc", "vok", "nc")
    references = [("blockcopy", blockcopy_run(big)), ("nc", netcat_run(big))]
    if os.environ.get("BENCH_SSHD") == "1":
        references.append(("scp", secure_copy_run(big)))
        row.throughput_ratio(title + " / scp", "vok", "scp", ">= 1.50")
    series = []
    measure_sampled(pair, row, lambda sampler: [("vok", vok_large_run(pair, big, sampler, series))] + references)
    labels = {"vok": "VOK", "blockcopy": "blocking Winsock copy", "nc": "nc", "scp": "scp"}
    notes.extend(rate_note(row, name, "%s, %s" % (title, labels[name]), SIZE) for name in row.rounds[0].times)
    # The plot shows VOK's run of median time.
    series.sort(key=lambda item: item[0])
    plot.throughput_png(os.environ.get("BENCH_PLOT", os.path.join(WORK, "throughput.png")),
                        series[len(series) // 2][1])
    return row


def tree_row(pair, title, root, files, notes, target=""):
    """VOK against xcopy /E /K on one tree."""
    folders = trees.folder_count(root)
    log("%s (%s files in %s folder%s, %.1f MB)" % (title, count_text(len(files)), count_text(folders),
                                                  "" if folders == 1 else "s", trees.total_size(files) / 1e6))
    row = rounds.Row(title)
    row.throughput_ratio(title + " / xcopy /E /K", "vok", "xcopy", target)
    measure_sampled(pair, row, lambda sampler: [("vok", vok_tree_run(pair, root, files, sampler)),
                                                ("xcopy", xcopy_run(root, files))])
    notes.append(files_note(row, "vok", title + ", VOK", len(files)))
    notes.append(files_note(row, "xcopy", title + ", xcopy", len(files)))
    return row


def plain_row(made, notes):
    """The small files between two VOKs that announce no extension: the wire of a peer that
    knows none (VOK_FEATURES=NONE on both sides)."""
    os.environ["VOK_FEATURES"] = "NONE"
    pair = Pair()
    try:
        pair.connect()
        return tree_row(pair, "%s x 4 KiB, no extensions" % count_text(SMALL_FILES), *made, notes, ">= 0.25")
    finally:
        pair.close()
        del os.environ["VOK_FEATURES"]


class SecurePairs:
    """For the rows with the trusted link: one sender that names SECURE (prefix B) and, in
    prefix A, a receiver that names it too or one with VOK's default extensions, so that the
    sender's link is encrypted or plain by the receiver it connects to. Only two vok.exe run at
    a time, as in the other rows: use() stops the other receiver and starts this one before a
    run, outside its time."""

    def __init__(self):
        self.inbox = os.path.join(WORK, "inbox")
        os.makedirs(self.inbox, exist_ok=True)
        self.driver_a, self.driver_b = make_driver(PREFIX_A), make_driver(PREFIX_B)
        # A driver for each window the sampler pings, so that no look waits for another.
        self.pings = {"sender": make_driver(PREFIX_B)}
        self.setenv(self.driver_b, SECURE_FEATURES)
        self.sender = make_vok("secure-sender", self.driver_b)
        self.receiver = None
        self.connected = None
        self.start_receiver("plain")
        self.idle = {"sender": rss(self.pids["sender"])}

    def start_receiver(self, link):
        if self.receiver is not None:
            self.receiver.stop()
        if link == "secure":
            self.setenv(self.driver_a, SECURE_FEATURES)
        else:
            self.driver_a.call("setenv", self.driver_a.encode("VOK_TRUST_NEW_PEERS"))
            self.driver_a.call("setenv", self.driver_a.encode("VOK_FEATURES"), self.driver_a.encode(PLAIN_FEATURES))
        self.receiver = make_vok(link + "-receiver", self.driver_a)
        self.receiver.set_save_to(self.inbox, use_peer_folder=False)
        self.pids = {"receiver": linux_pid_of(self.receiver.folder), "sender": linux_pid_of(self.sender.folder)}
        self.servers = {"receiver": wineserver_pid(PREFIX_A), "sender": wineserver_pid(PREFIX_B)}
        self.link = link

    @staticmethod
    def setenv(driver, features):
        driver.call("setenv", driver.encode("VOK_FEATURES"), driver.encode(features))
        driver.call("setenv", driver.encode("VOK_TRUST_NEW_PEERS"), driver.encode("1"))

    @staticmethod
    def log_count(vok, text):
        try:
            with open(os.path.join(vok.folder, "VOK$LOG.TXT"), "rb") as f:
                return f.read().count(text)
        except OSError:
            return 0

    def disconnect(self):
        if self.connected is None:
            return
        self.sender.disconnect()
        for vok in (self.sender, self.receiver):
            voktest.wait_until(lambda v=vok: not v.visible("disconnect_button"), 20, 0.05,
                               "%s did not return to idle" % vok.name)
        self.connected = None

    def connect(self, link):
        """Connects the sender to the receiver of the link; the seconds from the sender's
        request until both logs hold the line that the link is ready ("Connected with" for a
        plain one, "Encrypted link with" once the key exchange and both proofs are done)."""
        self.disconnect()
        if self.link != link:
            self.start_receiver(link)
        ready = b"Encrypted link with" if link == "secure" else b"Connected with"
        before = [self.log_count(vok, ready) for vok in (self.sender, self.receiver)]
        self.receiver.wait_for_connection()
        began = time.monotonic()
        self.sender.connect("127.0.0.1")
        while [self.log_count(vok, ready) for vok in (self.sender, self.receiver)] != [n + 1 for n in before]:
            if time.monotonic() - began > 30:
                raise AssertionError("the %s link did not come up; sender: %r" % (link, self.sender.status_line))
            time.sleep(0.001)
        seconds = time.monotonic() - began
        self.connected = link
        voktest.wait_until(lambda: self.receiver.visible("disconnect_button") and self.sender.visible("disconnect_button"),
                           10, 0.05)
        return seconds

    def use(self, link):
        if self.connected != link:
            self.connect(link)

    def sampler(self, sides=None):
        """The sender only, with both wineservers: the receiver changes within a row."""
        busy = {"sender": self.pids["sender"]}
        busy.update({name + "'s wineserver": pid for name, pid in self.servers.items() if pid})
        return Sampler({"sender": self.pids["sender"]}, [(self.pings["sender"], self.sender.main)], busy)

    send_list_empty = Pair.send_list_empty
    queue_as_dropped = Pair.queue_as_dropped

    def close(self):
        stop_voks_and_drivers((self.sender, self.receiver), [self.driver_a, self.driver_b] + list(self.pings.values()))


def on_link(pairs, link, run):
    """The run on the link: the sender switched to that link's receiver first."""
    def switched():
        pairs.use(link)
        return run()
    return switched


def secure_rows(big, made, notes):
    """The large file, the small files and the mixed tree with the trusted link and without it,
    each round running both from the same sender, and the time the key exchange adds to a
    connection."""
    pairs = SecurePairs()
    rows = []
    try:
        cases = []
        if big:
            cases.append(("%s file" % size_text(SIZE), SIZE, lambda s: vok_large_run(pairs, big, s, [])))
        if "small" in made:
            root, files = made["small"]
            cases.append(("%s x 4 KiB" % count_text(SMALL_FILES), len(files), lambda s: vok_tree_run(pairs, root, files, s)))
        if "mixed" in made:
            root, files = made["mixed"]
            cases.append(("mixed tree (seed %d)" % MIXED_SEED, len(files), lambda s: vok_tree_run(pairs, root, files, s)))
        for title, amount, run_of in cases:
            log(title + ", SECURE and without")
            row = rounds.Row(title + ", SECURE")
            row.throughput_ratio(title + ", SECURE / without", "secure", "plain", ">= 0.90")
            measure_sampled(pairs, row, lambda sampler: [(link, on_link(pairs, link, run_of(sampler)))
                                                        for link in ("plain", "secure")])
            for link in ("plain", "secure"):
                label = "%s, VOK %s" % (title, "with SECURE" if link == "secure" else "without SECURE")
                notes.append(rate_note(row, link, label, amount) if amount == SIZE else
                             files_note(row, link, label, amount))
            rows.append(row)
        log("key exchange")
        row = rounds.Row("key exchange")
        row.ratio("key exchange: ms added to a connection",
                  lambda times: (times["secure"] - times["plain"]) * 1000.0, "<= 50",
                  "(the secure link's time until both logs say it is ready, less the plain one's)")
        rounds.measure(row, [(link, lambda l=link: pairs.connect(l)) for link in ("plain", "secure")], max(REPEAT, 5))
        for link in ("plain", "secure"):
            times = row.times_of(link)
            notes.append("%-38s %s ms" % ("connection ready, %s" % link, spread(times, 1000.0, "%.1f")))
        rows.append(row)
    finally:
        pairs.close()
    return rows


def cost_row(pair, made, notes):
    """The time a 4 KiB file costs VOK at each count of COST_COUNTS, and the largest count's
    cost over the smallest's, both from the same round."""
    title = "cost a file"
    log(title + " (4 KiB files, 100 a folder)")
    row = rounds.Row(title)
    few, many = COST_COUNTS[0], COST_COUNTS[-1]
    row.ratio("cost a file, %s files / %s" % (count_text(many), count_text(few)),
              lambda times: (times[str(many)] / many) / (times[str(few)] / few),
              note="(a file's time at %s files over its time at %s; lower is better)" %
              (count_text(many), count_text(few)))
    measure_sampled(pair, row, lambda sampler: [(str(count), vok_tree_run(pair, root, files, sampler))
                                                for count, (root, files) in made.items()])
    notes.extend(files_note(row, str(count), "%s x 4 KiB, VOK" % count_text(count), count) for count in made)
    return row


def verification_row(pair, big, notes):
    """VERIFY of the large file, asked by a scripted peer of the waiting receiver (the sender is
    stopped first), against openssl dgst -sha1 of the same file."""
    log("VERIFY")
    row = rounds.Row("VERIFY")
    receiver, part = pair.receiver, os.path.join(pair.inbox, "part.bin")
    pair.sender.stop()
    voktest.wait_until(lambda: not receiver.visible("disconnect_button"), 15)
    empty_folder(pair.inbox)
    os.link(big, part)
    receiver.wait_for_connection()
    peer = vokpeer.ScriptedPeer().connect()
    try:
        peer.handshake()
        receiver.wait_connected()
        # Only a partial file, one stamped with the receiver's BaseTime, is digested.
        base_ns = (vokpeer.filetime_from_words(*peer.vok_base_time) - vokpeer.UNIX_EPOCH_FILETIME) * 100
        os.utime(part, ns=(base_ns, base_ns))
        expected = vokpeer.verify2_line(file_sha1(big))
        row.throughput_ratio("VERIFY / openssl dgst -sha1", "verify", "openssl", ">= 1.10")
        measure_sampled(pair, row, lambda sampler: [("verify", verify_run(peer, expected, sampler)),
                                                    ("openssl", openssl_run(big))], ("receiver",))
    finally:
        peer.close()
    remove(part)
    notes.append(rate_note(row, "verify", "VERIFY of %s" % size_text(SIZE), SIZE))
    notes.append(rate_note(row, "openssl", "openssl dgst -sha1", SIZE))
    return row


def file_sha1(path):
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(16 * MIB), b""):
            digest.update(block)
    return digest.digest()


def make_trees(chosen):
    """The trees the chosen rows send, made once in the work folder."""
    source = os.path.join(WORK, "src")
    made = {}
    if "small" in chosen or "plain" in chosen or "secure" in chosen:
        root = os.path.join(source, "small-%d" % SMALL_FILES)
        made["small"] = root, trees.flat_tree(root, SMALL_FILES, 4096)
    if "mib" in chosen:
        root = os.path.join(source, "mib-%d-%d" % (MIB_FILES, TREE_FILE))
        made["mib"] = root, trees.flat_tree(root, MIB_FILES, TREE_FILE)
    if "mixed" in chosen or "secure" in chosen:
        root = os.path.join(source, "mixed")
        made["mixed"] = root, trees.mixed_tree(root, MIXED_SEED, MIXED_FILES, MIXED_FOLDERS)
    if "cost" in chosen:
        made["cost"] = {}
        for count in COST_COUNTS:
            root = os.path.join(source, "small-%d" % count)
            made["cost"][count] = root, trees.flat_tree(root, count, 4096)
    return made


def main():
    chosen = chosen_rows()
    log("rows: %s; %d rounds%s" % (", ".join(chosen), REPEAT, " (quick sizes)" if QUICK else ""))
    cost_before = request_cost()
    log("a wineserver request (SetEvent) costs %.1f us" % cost_before)
    big = make_big_file() if "large" in chosen or "verify" in chosen or "secure" in chosen else None
    made = make_trees(chosen)
    rows, notes = [], []
    pair = Pair() if set(chosen) & {"large", "small", "mib", "mixed", "cost", "verify"} else None
    try:
        if pair:
            pair.connect()
        if "large" in chosen:
            rows.append(large_file_row(pair, big, notes))
        if "small" in chosen:
            rows.append(tree_row(pair, "%s x 4 KiB" % count_text(SMALL_FILES), *made["small"], notes, ">= 0.40"))
        if "mib" in chosen:
            rows.append(tree_row(pair, "%s x %s" % (count_text(MIB_FILES), size_text(TREE_FILE)), *made["mib"], notes,
                                 ">= 0.40"))
        if "mixed" in chosen:
            rows.append(tree_row(pair, "mixed tree (seed %d)" % MIXED_SEED, *made["mixed"], notes, ">= 0.35"))
        if "cost" in chosen:
            rows.append(cost_row(pair, made["cost"], notes))
        if "verify" in chosen:
            rows.append(verification_row(pair, big, notes))
    finally:
        if pair:
            pair.close()
    if "plain" in chosen:
        rows.append(plain_row(made["small"], notes))
    if "secure" in chosen:
        rows.extend(secure_rows(big, made, notes))
    rounds.report(rows, REPEAT, notes)
    log("")
    log("A wineserver request (SetEvent, median of 5 x 20,000 calls) cost %.1f us before the rows"
        " and %.1f us after them." % (cost_before, request_cost()))


if __name__ == "__main__":
    main()
