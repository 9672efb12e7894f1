"""Helpers for the reliability tests (hostile peers, faults mid-transfer, long runs): the
checks made after every round (window answers, memory bound, nothing written outside the
receiving folder), reconnecting a scripted sender, and the log's consistency."""

import hashlib
import os
import re
import shutil
import subprocess
import threading
import time

import vokpeer
import voktest

# A file of this size at the top of the receiving folder answers the probe DIR.
PROBE_NAME = "zprobe.bin"
PROBE_SIZE = 4321


def windows_unmanaged():
    """Tells Wine, in this test's prefix, that no window manager runs (Xvfb has none): without
    it Wine's X11 driver waits 2 s for one each time a shown top-level window is hidden (the
    connect dialog on Connect, the save-to dialog on OK, the prompt in ReturnToIdle). Call it
    before starting any VOK; the programs started later read it."""
    subprocess.run([voktest.env("VOK_WINE_RUN"), "reg", "add", "HKCU\\Software\\Wine\\X11 Driver",
                    "/v", "Managed", "/d", "N", "/f"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def fill_volume(path):
    """Another writer takes what is left of a small volume: a file at path grows until the
    volume is full."""
    with open(path, "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        except OSError:
            pass


def summary(lines, width=160):
    """A short readable form of the lines a round sent, for failure messages."""
    return "\n  " + "\n  ".join(repr(line[:width]) + ("...(%d)" % len(line) if len(line) > width else "")
                                 for line in lines)


def ping(vok):
    """Microseconds the main window took to answer a WM_GETTEXT (DriverError when it did not
    answer within the driver's timeout)."""
    return int(vok.driver.call("ping", vok.main)[0])


class PingWatch:
    """Pings the main window over and over from a thread of its own while the block runs, so
    that a window frozen between two of the test's own steps is seen too. `samples` holds the
    answer times in microseconds; a ping the driver gave up on counts as its timeout."""

    def __init__(self, vok, interval=0.005, gave_up=5000000):
        self.vok = vok
        self.interval = interval
        self.gave_up = gave_up
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            try:
                self.samples.append(ping(self.vok))
            except voktest.DriverError:
                if not self.vok.alive():
                    return
                self.samples.append(self.gave_up)
            self._stop.wait(self.interval)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(30)

    @property
    def longest(self):
        return max(self.samples, default=0)

    def slow(self, limit):
        """The answer times above the limit, in the order they came."""
        return [s for s in self.samples if s > limit]

    def late(self, limit, ceiling=500000):
        """The answer times above the limit when they break it (else none). A loaded test
        machine now and then holds any process back for a moment (a ping of 290 ms among
        thousands under a load of 55 on 15 cores), so one ping in fifty, and at least one, may
        pass the limit, up to the ceiling; a window kept from its messages by the work of its
        reads passes it again and again."""
        over = self.slow(limit)
        if len(over) <= max(1, len(self.samples) // 50) and all(s <= ceiling for s in over):
            return []
        return over


def recover_by_prefix_digests(peer, folder, name, limit, large=True, timeout=10):
    """What a peer can read of a file through VERIFY: the digest of each prefix one byte longer
    than the last gives that byte away (one of 256 guesses). Asks for prefixes of 1, 2, ...
    bytes up to limit, stopping at the first VERIFY2 1; returns (bytes recovered, replies)."""
    recovered = b""
    replies = []
    for length in range(1, limit + 1):
        peer.send_line(vokpeer.verify_line(length, folder, name, large))
        reply = peer.read_line(timeout)
        replies.append(reply)
        digest = vokpeer.digest_from_letters(reply[len(b"VERIFY2 0 "):]) if reply.startswith(b"VERIFY2 0 ") else None
        if digest is None:
            break
        byte = next((bytes([b]) for b in range(256) if hashlib.sha1(recovered + bytes([b])).digest() == digest), None)
        if byte is None:
            break
        recovered += byte
    return recovered, replies


# Command lines that each cost the receiver little, as a peer floods it with them: kind ->
# (lines of it a burst may hold, the line numbered i with the replies it gets). DIR of a
# missing name costs a search of its folder under Wine (which looks for the name in any
# case), so a folder of many files makes it the dearest. flood_fixture makes what they name.
FLOOD_FILE = "done.txt"
FLOOD_TIME = vokpeer.filetime_from_unix(1300000000)


def _zero_create(folder, name, large):
    return vokpeer.create_line(0x20, FLOOD_TIME, FLOOD_TIME, FLOOD_TIME, 0, folder, name, large)

CHEAP_LINES = {
    "DIR of a missing name among many files":
        (2000, lambda i, large: (b"DIR \\many\\absent%05d" % i, [b"DIR2 0"])),
    "zero-byte CREATE filling a folder":
        (1500, lambda i, large: (_zero_create(b"\\filled", b"e%05d" % i, large), [b"CLOSE 0", b"CREATE2 0"])),
    "zero-byte CREATE replacing one file":
        (3000, lambda i, large: (_zero_create(b"", b"again.bin", large), [b"CLOSE 0", b"CREATE2 0"])),
    "VERIFYSTOP": (14000, lambda i, large: (b"VERIFYSTOP", [])),
    "MKDIR of existing folders":
        (6000, lambda i, large: (vokpeer.mkdir_line(0x10, b"\\made\\d%d" % (i % 5), large), [])),
    "empty line": (160000, lambda i, large: (b"", [])),
    # An offset past the end of the file: refused, logged and counted as an error each time.
    "RESUME past the end of a finished file":
        (1500, lambda i, large: (vokpeer.resume_line(0x20, FLOOD_TIME, FLOOD_TIME, FLOOD_TIME, 100, 50, b"",
                                                     FLOOD_FILE.encode(), large), [b"CREATE2 16"])),
    "VERIFY of a finished file":
        (3000, lambda i, large: (vokpeer.verify_line(i % 7 + 1, b"", FLOOD_FILE.encode(), large), [b"VERIFY2 1"])),
    "unknown word": (16000, lambda i, large: (b"NOSUCHWORD %d" % i, [])),
    "ECHO": (6000, lambda i, large: (vokpeer.echo_line(b"PEER", b"flood %d" % i), [])),
}


def flood_fixture(inbox, many=3000):
    """The entries the cheap lines name: a folder of `many` files, the folders MKDIR finds,
    and a short finished file."""
    folder = os.path.join(inbox, "many")
    os.makedirs(folder, exist_ok=True)
    for i in range(many):
        open(os.path.join(folder, "f%05d" % i), "wb").close()
    for i in range(5):
        os.makedirs(os.path.join(inbox, "made", "d%d" % i), exist_ok=True)
    write(os.path.join(inbox, FLOOD_FILE), b"a finished file")


def flood_bursts(kinds, lines, bursts, large, probe_answer, pick=None):
    """Bursts of cheap lines of the given kinds (taken in turn, or by pick(i) when given),
    with a line of a distinct answer every 250 lines (DIR of the probe file or of a missing
    folder), so that the order of the replies shows. Returns (bursts, expected replies)."""
    out, expected = [], []
    number = 0
    for _ in range(bursts):
        burst = bytearray()
        for i in range(lines):
            if i % 250 == 125:
                line, answers = b"DIR \\" + PROBE_NAME.encode(), [probe_answer]
            elif i % 250 == 249:
                line, answers = b"DIR \\nofolder%d\\x" % number, [b"DIR2 2"]
            else:
                kind = kinds[pick(i) if pick else number % len(kinds)]
                line, answers = CHEAP_LINES[kind][1](number, large)
            burst += line + b"\0"
            expected += answers
            number += 1
        out.append(bytes(burst))
    return out, expected


def flood(vok, peer, bursts, expected, context, timeout=60):
    """Sends the bursts as fast as TCP takes them, from a thread, while a PingWatch pings the
    main window and the replies are read here. Returns (replies, ping watch, seconds); fails
    when fewer replies than expected come."""
    failure = []

    def send():
        try:
            for burst in bursts:
                peer.command.sendall(burst)
        except OSError as error:
            failure.append(error)

    sender = threading.Thread(target=send, daemon=True)
    started = time.monotonic()
    replies = []
    with PingWatch(vok) as watch:
        sender.start()
        try:
            while len(replies) < len(expected):
                replies.append(peer.read_line(timeout))
        except (vokpeer.PeerTimeout, vokpeer.PeerClosed) as error:
            raise AssertionError("%s: %s after %d of %d replies (sending: %r)" %
                                 (context, error, len(replies), len(expected), failure))
        finally:
            sender.join(timeout)
    return replies, watch, time.monotonic() - started


def first_difference(replies, expected):
    """A text naming the first reply that differs from the one expected, or None."""
    for i, (got, wanted) in enumerate(zip(replies, expected)):
        if got != wanted:
            return "reply %d of %d is %r, %r expected" % (i, len(expected), got, wanted)
    if len(replies) != len(expected):
        return "%d replies, %d expected" % (len(replies), len(expected))
    return None


def error_count(vok):
    """The errors VOK has counted (its counter pane stays empty until the first)."""
    found = re.match(r"(\d+) Error", vok.counter_pane)
    return int(found.group(1)) if found else 0


def wait_idle(vok, timeout=10):
    """Waits until VOK is back to idle: the Disconnect button hidden and the separator of
    ReturnToIdle, its last step, the last line of the latest-log pane."""
    def idle():
        if vok.visible("disconnect_button"):
            return False
        lines = [l for l in vok.latest_log.split("\r\n") if l]
        return bool(lines) and lines[-1] == voktest.SEPARATOR
    voktest.wait_until(idle, timeout, message="%s did not return to idle" % vok.name)


def empty_folder(folder):
    """Removes everything inside the folder and puts the probe file back."""
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            os.remove(path)
    write(os.path.join(folder, PROBE_NAME), b"p" * PROBE_SIZE)


def connect_receiver(test, vok, large=True, name="PEER"):
    """Lets an idle VOK wait and connects a scripted sender (generation by large); returns the
    peer once VOK accepted its HELLO."""
    vok.wait_for_connection()
    peer = test.peer().connect()
    peer.handshake(large_files=large, name=name)
    vok.wait_connected()
    peer.large = large
    return peer


def send_in_pieces(rng, sock, payload):
    """Sends the bytes in one to three writes cut at random places."""
    cuts = sorted(rng.randrange(len(payload) + 1) for _ in range(rng.randrange(3)))
    start = 0
    for cut in cuts + [len(payload)]:
        if cut > start:
            sock.sendall(payload[start:cut])
            start = cut


def probe(peer, tag, timeout=10):
    """Ends any partial line, asks DIR for the probe file and reads until its answer. Returns
    True when the answer came, False when VOK closed the connection first; a VOK that keeps
    the connection but stops answering fails the test."""
    peer.send_raw(b"\0DIR \\" + PROBE_NAME.encode() + b"\0")
    deadline = time.monotonic() + timeout
    try:
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("VOK kept the connection but did not answer the probe %r" % tag)
            line = peer.read_line(remaining)
            if line.startswith(b"DIR2 1 "):
                try:
                    if vokpeer.parse_dir2(line, peer.large)[2] == PROBE_SIZE:
                        return True
                except ValueError:
                    pass
    except vokpeer.PeerClosed:
        return False
    except vokpeer.PeerTimeout:
        raise AssertionError("VOK kept the connection but did not answer the probe %r" % tag)


class MemoryBound:
    """VOK's private bytes may not grow more than `growth` above the first reading, and its
    working set stays below `ceiling`."""

    def __init__(self, vok, growth=48 << 20, ceiling=400 << 20):
        self.vok = vok
        self.growth = growth
        self.ceiling = ceiling
        working, _, private = vok.memory()
        self.first = private
        self.highest = private
        self.first_working = working

    def check(self, context):
        working, _, private = self.vok.memory()
        self.highest = max(self.highest, private)
        if private > self.first + self.growth or working > self.ceiling:
            raise AssertionError("%s: memory grew: private %d -> %d bytes, working set %d (%s)" %
                                 (self.vok.name, self.first, private, working, context))


class EscapeWatch:
    """Nothing may appear in the watched folder outside the receiving folder, the program
    folders may only keep what they held at the start, and no name carrying the marker may
    appear in a few likely escape targets."""

    def __init__(self, watched, inbox, folders, mark):
        self.watched = watched
        self.inbox = inbox
        self.mark = mark.decode()
        self.folders = {f: set(os.listdir(f)) | {"VOK$HOST.TXT"} for f in folders if os.path.isdir(f)}
        prefix = os.environ.get("WINEPREFIX", "")
        self.targets = ["/", "/tmp", os.getcwd(), os.path.join(prefix, "drive_c"),
                        os.path.join(prefix, "drive_c", "windows"), os.path.dirname(watched)]

    def check(self, test, context):
        outside = []
        for folder, folders, files in os.walk(self.watched):
            if os.path.abspath(folder) == os.path.abspath(self.inbox):
                folders[:] = []
                continue
            for name in folders + files:
                path = os.path.join(folder, name)
                if os.path.abspath(path) != os.path.abspath(self.inbox):
                    outside.append(path)
        test.assertEqual(outside, [], "written outside the receiving folder (%s)" % context)
        for folder, names in self.folders.items():
            test.assertEqual(set(os.listdir(folder)) - names, set(), "new in %s (%s)" % (folder, context))
        for target in self.targets:
            try:
                names = os.listdir(target)
            except OSError:
                continue
            test.assertEqual([n for n in names if self.mark in n], [], "escaped into %s (%s)" % (target, context))


def log_consistency(test, vok, text=None):
    """The log holds whole lines ending in CR LF, never two separators in a row, and the
    latest-log pane shows its last six lines."""
    text = vok.log() if text is None else text
    test.assertTrue(text.endswith("\r\n"), "log does not end with CR LF: %r" % text[-80:])
    lines = text[:-2].split("\r\n")
    test.assertFalse(any("\r" in line or "\n" in line for line in lines), "a broken line in the log")
    for a, b in zip(lines, lines[1:]):
        test.assertFalse(a == voktest.SEPARATOR and b == voktest.SEPARATOR, "two separators in a row")
    latest = vok.latest_log
    test.assertEqual([l for l in re.split(r"\r\n", latest) if l != ""], [l for l in lines[-6:] if l != ""])
    return lines


def unix_pid(vok):
    """The Linux pid of the Wine process that runs this VOK (found by its program path in the
    process's command line), or None."""
    needle = voktest.win_path(vok.exe).lower().encode()
    folder = vok.folder.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
        except OSError:
            continue
        if needle in command.lower() or folder + b"/vok.exe" in command:
            return int(entry)
    return None


def process_figures(pid):
    """(open file descriptors, resident set in bytes) of a Linux process."""
    fds = len(os.listdir("/proc/%d/fd" % pid))
    rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) * 1024
    return fds, rss


def wineserver_pid(prefix=None):
    """The Linux pid of the wineserver of a Wine prefix (this test's by default), or None."""
    wanted = ("WINEPREFIX=" + (prefix or os.environ.get("WINEPREFIX", ""))).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if b"wineserver" not in os.path.basename(f.read().split(b"\0")[0]):
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


class HeldFile:
    """Another program (tools/holdfile) holding a file open with no sharing until release()."""

    def __init__(self, path):
        environment = dict(os.environ, WINEDEBUG="-all")
        exe = os.path.join(voktest.env("VOK_BUILD"), "holdfile.exe")
        self.process = subprocess.Popen([voktest.env("VOK_WINE_RUN"), exe, voktest.win_path(path)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        answer = self.process.stdout.readline().strip()
        if answer != b"held":
            self.release()
            raise AssertionError("holdfile could not hold %s: %r" % (path, answer))

    def release(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
