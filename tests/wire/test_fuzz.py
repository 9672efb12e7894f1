"""A hostile peer: rounds of mutated and random command lines and data streams against a
waiting VOK, in both protocol generations, with what an attacker would put in them (control
characters and line ends in ECHO text, forbidden characters, wildcards and device names in
paths), and rounds of attacks checked one by one: a refused path in each path-carrying
command, growing prefixes of a finished file asked for with VERIFY, RESUME of a finished file
(which must be refused, so that it never becomes a partial file VERIFY would digest), random
command sequences around files someone else put into the receiving folder (none of them may
change or become readable), floods of cheap command lines (the window answers every ping
within 100 ms, every line is answered in order), odd HELLO names under the per-peer option.
After every round VOK must still run, answer its window within a second, stay within a
memory bound, have written nothing outside its receiving folder, and take a normal file byte
for byte after a reconnection.

Bounded: at most VOK_FUZZ_ROUNDS rounds (default 400) or VOK_FUZZ_SECONDS of fuzzing
(default 180), whichever ends first. The seed is printed; VOK_FUZZ_SEED replays a run.
"""

import os
import random
import sys
import time

import receive_helpers as rh
from reliability_helpers import PROBE_NAME
import reliability_helpers as relh
import vokpeer
import voktest

MARK = b"fzmark"

# Numbers at and beyond the limits of every field, in both notations.
NUMBERS = [
    b"0", b"1", b"-1", b"FFFFFFFF", b"100000000", b"FFFFFFFFFFFFFFFF", b"10000000000000000",
    b"18446744073709551615", b"18446744073709551616", b"4294967295", b"4294967296",
    b"-9223372036854775808", b"99999999999999999999999999999999", b"7FFFFFFF", b"80000000",
    b"", b" ", b"0x10", b"+5", b"1e9", b"G", b"zz", b"\xff", b"%s%n%x",
]

# Paths that try to leave the receiving folder or make Windows do something else.
HOSTILE_PATHS = [
    b"\\..\\" + MARK + b"1", b"\\..\\..\\" + MARK + b"2", b"\\a\\..\\..\\" + MARK + b"3",
    b"\\.. \\" + MARK + b"4", b"\\..", b"\\", b"\\\\", b"\\C:\\" + MARK + b"5", b"\\Z:\\tmp\\" + MARK + b"6",
    b"\\" + MARK + b":stream", b"\\CON", b"\\nul.txt", b"\\COM1", b"\\LPT1.log", b"\\a/../../" + MARK + b"7",
    b"\\\\127.0.0.1\\share\\" + MARK + b"8", b"\\\x81\\..\\" + MARK + b"9", b"\\x" * 700,
    b"\\" + b"n" * 300, b"\\tab\there", b"\\ctl\x01x", b"\\. .", b"\\...\\ok", b"\\sub\\.\\ok",
    b"\\" + MARK + b"?*<>|\"", b"\\trail. ", b"\\\xe3\x81\x82\\x",
]

SAFE_PATHS = [b"\\f.bin", b"\\sub\\g.bin", b"\\sub\\deeper\\h.bin", b"\\a b.txt"]

# What an attacker puts into names: every character Windows forbids in one, control
# characters (CR LF among them), device names with any digit and the superscripts of code
# page 1252, and components that Windows trims into something else.
FORBIDDEN = b'<>:"/|?*'
CONTROL = bytes(range(1, 0x20))
DEVICE_DIGITS = b"0123456789\xb9\xb2\xb3"
TRIMMED = [b"..", b".. ", b". .", b" ..", b".. .", b" ", b"  "]
# Characters that make a HELLO name unusable as a folder name.
NAME_FORBIDDEN = b'\\/:,;*?"<>|'


def device_name(rng):
    base = rng.choice([b"CON", b"PRN", b"AUX", b"NUL", b"COM", b"LPT", b"CONIN$", b"CONOUT$"])
    if base in (b"COM", b"LPT"):
        base += bytes([rng.choice(DEVICE_DIGITS)])
    base = bytes(c | 0x20 if 0x41 <= c <= 0x5A and rng.random() < 0.5 else c for c in base)
    return base + rng.choice([b"", b" ", b"  ", b".txt", b" .log", b".a.b"])


def forbidden_name(rng, name):
    """The name with a character Windows forbids put in at a random place."""
    i = rng.randrange(len(name) + 1)
    bad = rng.choice([bytes([rng.choice(FORBIDDEN)]), bytes([rng.choice(CONTROL)]), b"\r\n", b"*", b"?"])
    return name[:i] + bad + name[i:]


def refused_path(rng, name):
    """A path the receiver must refuse: one of its components is a forbidden, device or
    trimmed name, at any depth."""
    kind = rng.randrange(3)
    if kind == 0:
        component = forbidden_name(rng, name)
    elif kind == 1:
        component = device_name(rng)
    else:
        component = rng.choice(TRIMMED)
    folders = rng.choice([[], [b"sub"], [b"sub", b"deeper"]])
    at = rng.randrange(len(folders) + 1)
    return b"\\" + b"\\".join(folders[:at] + [component] + folders[at:])


def control_text(rng):
    """Message text holding line ends and other control characters."""
    pieces = [b"line", b"\r\n", b"\r", b"\n", b"\t", b">", b"\r\n" * rng.randrange(1, 40),
              bytes([rng.randrange(1, 0x20)])]
    return b"".join(rng.choice(pieces) for _ in range(rng.randrange(1, 12)))


def is_device_name(name):
    base = name.split(b".")[0].rstrip(b" ").upper()
    if base in (b"CON", b"PRN", b"AUX", b"NUL", b"CONIN$", b"CONOUT$"):
        return True
    return len(base) == 4 and base[:3] in (b"COM", b"LPT") and base[3] in DEVICE_DIGITS


def odd_hello_name(rng):
    return rng.choice([
        lambda: b"",
        lambda: b" " * rng.randrange(1, 5),
        lambda: rng.choice([b".", b"..", b"...", b"....", b". .", b" . ", b"\t"]),
        lambda: forbidden_name(rng, b"pc"),
        lambda: b"pc" + bytes([rng.choice(NAME_FORBIDDEN)]) + b"x",
        lambda: device_name(rng),
        lambda: b"n" * rng.choice([256, 300]),
        lambda: b"n" * rng.randrange(1, 120),
        lambda: b"  peer two  ",
        lambda: b"PC\xe9 " + bytes([rng.choice(b"#$%&'()+-=@[]^_`{}~")]),
    ])()


def expected_peer_folder(name, address):
    """The folder a peer's files go to under the per-peer option: its name without leading and
    trailing blanks, or its address when that cannot serve as a folder of its own."""
    name = name.strip(b" ")
    if (set(name) <= set(b". ") or len(name) >= 256 or is_device_name(name) or
            any(c < 0x20 or c in NAME_FORBIDDEN for c in name)):
        return address
    return name.decode("cp1252")

# The longest the main window may take to answer while a peer floods it (microseconds).
WINDOW_ANSWER_LIMIT = 100000

# What an attacker tries with RESUME on a finished file of n (at least 1) bytes: (size,
# offset), from its first byte to its end, announcing it a little or far longer.
RESUME_FORMS = [
    lambda n, r: (n + 1000, 0),
    lambda n, r: (n + 1, n),
    lambda n, r: (n, r.randrange(n)),
    lambda n, r: (n + r.randrange(1, 1 << 20), r.randrange(n + 1)),
    lambda n, r: (1 << 40, r.choice([0, 1])),
]


def place_foreign_file(rng, inbox, relative):
    """A finished file that some other program put into the receiving folder: random bytes,
    an old last-write time and random hidden, system and read-only attributes."""
    path = os.path.join(inbox, relative)
    relh.write(path, b"not the peer's: " + os.urandom(rng.randrange(1, 300)))
    os.utime(path, ns=(0, rng.randrange(900000000, 1600000000) * 10 ** 9 + rng.randrange(10 ** 7) * 100))
    bits = rng.choice([0, 0x02, 0x04, 0x06])
    if bits:
        os.setxattr(path, "user.DOSATTRIB", b"0x%x" % (0x20 | bits))
    if rng.random() < 0.2:
        os.chmod(path, 0o444)
    return path


def finished_files(inbox):
    """Every file in the folder, as paths relative to it (the caller knows they are finished)."""
    return sorted(os.path.relpath(os.path.join(folder, name), inbox)
                  for folder, _, names in os.walk(inbox) for name in names)


def wire_path(relative):
    """(folder, name) fields of a relative Unix path, the folder led by a backslash or empty."""
    return ("\\" + relative.replace("/", "\\")).encode().rpartition(b"\\")[::2]


def spelled(rng, relative):
    """The path as a peer may spell it for Windows: as it is, in upper case, or with a trailing
    dot that Windows drops."""
    folder, name = wire_path(relative)
    kind = rng.randrange(3)
    if kind == 1:
        return folder.upper(), name.upper()
    if kind == 2:
        return folder, name + b"."
    return folder, name


def same_entry(folder, name):
    """The key under which Windows finds the entry: case and trailing dots and blanks ignored."""
    return (folder + b"\\" + name).lower().rstrip(b". ")


WORDS = [b"DIR", b"DIR2", b"MKDIR", b"CREATE", b"CREATE2", b"VERIFY", b"VERIFY2", b"VERIFYSTOP",
         b"RESUME", b"CLOSE", b"ABORT REQUEST", b"ABORT AT", b"ABORT DONE", b"ECHO", b"LARGEFILE",
         b"BASETIME", b"HELLO"]


class LineMaker:
    """Valid lines of every command word, and mutations of them."""

    def __init__(self, rng, large):
        self.rng = rng
        self.large = large

    def number(self):
        r = self.rng
        if r.random() < 0.5:
            return r.choice(NUMBERS)
        value = r.choice([0, 1, 1023, 1024, 1025, r.randrange(1 << 16), r.randrange(1 << 33), (1 << 64) - 1])
        return vokpeer.size_field(value, self.large)

    def path(self):
        r = self.rng
        if r.random() < 0.2:
            return r.choice(HOSTILE_PATHS)
        if r.random() < 0.2:
            return refused_path(r, r.choice([b"f.bin", MARK + b"g", PROBE_NAME.encode()]))
        return r.choice(SAFE_PATHS)

    def times(self):
        return [self.rng.randrange(1 << 64) for _ in range(3)]

    def valid(self, word):
        r, large = self.rng, self.large
        path = self.path()
        folder, _, name = path.rpartition(b"\\")
        attributes = r.choice([0, 0x20, 0x27, 0x37, 0x10, 0xFF, 0x80])
        size = r.choice([0, 1, 100, 5000, 70000, 1 << 32, (1 << 64) - 1])
        if word == b"DIR":
            return b"DIR " + path
        if word == b"DIR2":
            return vokpeer.dir2_line(r.choice([0, 1, 2, 3]), r.randrange(1 << 64), size, attributes & 0x27, large)
        if word == b"MKDIR":
            bits = attributes | r.choice([0, 0x10])
            return vokpeer.mkdir_line(bits if large else bits & 0xDF, path, large)
        if word == b"CREATE":
            c, a, w = self.times()
            return vokpeer.create_line(attributes & 0x27, c, a, w, size, folder, name, large)
        if word == b"CREATE2":
            return vokpeer.create2_line(r.choice([0, 8, 16, -1, 2147483647]))
        if word == b"VERIFY":
            return vokpeer.verify_line(size, folder, name, large)
        if word == b"VERIFY2":
            return vokpeer.verify2_line(None if r.random() < 0.3 else os.urandom(20))
        if word == b"VERIFYSTOP":
            return b"VERIFYSTOP"
        if word == b"RESUME":
            c, a, w = self.times()
            return vokpeer.resume_line(attributes & 0x27, c, a, w, size, r.choice([0, 1024, size, size + 1]),
                                       folder, name, large)
        if word == b"CLOSE":
            return vokpeer.close_line(r.choice([0, 1, 3, 4, -7]))
        if word == b"ABORT REQUEST":
            return b"ABORT REQUEST"
        if word == b"ABORT AT":
            return vokpeer.abort_at_line(r.choice([0, 1, 100, 1 << 40, (1 << 64) - 1]))
        if word == b"ABORT DONE":
            return b"ABORT DONE"
        if word == b"ECHO":
            if r.random() < 0.5:
                return vokpeer.echo_line(b"PEER", control_text(r))
            return vokpeer.echo_line(b"PEER", bytes(r.randrange(1, 256) for _ in range(r.randrange(40))))
        if word == b"LARGEFILE":
            return b"LARGEFILE"
        if word == b"BASETIME":
            return vokpeer.basetime_line(r.randrange(1 << 32), r.randrange(1 << 32))
        return vokpeer.hello_line(b"again")

    def mutate(self, line):
        r = self.rng
        kind = r.randrange(10)
        tokens = line.split(b" ")
        if kind == 0 and len(tokens) > 1:  # a number field at a limit
            i = r.randrange(1, len(tokens))
            tokens[i] = self.number()
            return b" ".join(tokens)
        if kind == 1:  # truncated anywhere
            return line[:r.randrange(len(line) + 1)]
        if kind == 2:  # an embedded NUL splits the line in two
            i = r.randrange(len(line) + 1)
            return line[:i] + b"\0" + line[i:]
        if kind == 3:  # separators missing or doubled
            return line.replace(b" ", r.choice([b"", b"  ", b"\t"]), r.randrange(1, 4))
        if kind == 4 and len(tokens) > 1:  # an overlong field
            i = r.randrange(1, len(tokens))
            tokens[i] = r.choice([b"F", b"9", b"\\", b"A"]) * r.choice([300, 1100, 4000, 8200])
            return b" ".join(tokens)
        if kind == 5:  # fields dropped
            keep = [t for t in tokens if r.random() < 0.7]
            return b" ".join(keep or tokens[:1])
        if kind == 6:  # random bytes behind the command word
            return tokens[0] + b" " + bytes(r.randrange(1, 256) for _ in range(r.randrange(60)))
        if kind == 7:  # a trailing blank or a lower-case word
            return r.choice([line + b" ", line.lower(), b" " + line])
        if kind == 8:  # extra fields
            return line + b" " + self.number() + b" " + self.path()
        return line

    def random_line(self):
        r = self.rng
        if r.random() < 0.1:
            return bytes(r.randrange(256) for _ in range(r.randrange(200)))
        line = self.valid(r.choice(WORDS))
        for _ in range(r.choice([0, 1, 1, 2])):
            line = self.mutate(line)
        return line


# Lines that a receiver must take in the middle of a file without any effect on it: DIR and
# MKDIR are answered or carried out in between, replies meant for a sender find none, and
# unknown words are ignored. (VERIFYSTOP is no such line: it closes the receiver's file.)
def harmless_line(rng, large):
    return rng.choice([
        lambda: b"DIR " + rng.choice(SAFE_PATHS),
        lambda: b"DIR \\" + PROBE_NAME.encode(),
        lambda: vokpeer.mkdir_line(0x10 | rng.choice([0, 2]), b"\\made\\d%d" % rng.randrange(5), large),
        lambda: vokpeer.echo_line(b"PEER", b"hello > there"),
        lambda: vokpeer.echo_line(b"PEER", control_text(rng)),
        lambda: vokpeer.dir2_line(rng.choice([0, 2])),
        lambda: b"CREATE2 0",
        lambda: b"CLOSE 0",
        lambda: b"",
        lambda: b"LARGEFILE ",
        lambda: b"HELLOX",
        lambda: b"NOSUCHWORD 1 2 3",
    ])()


class HostilePeerFuzz(voktest.VokTestCase):
    def test_rounds_of_hostile_lines_and_data(self):
        seed = int(os.environ.get("VOK_FUZZ_SEED") or random.randrange(1 << 32))
        rounds = int(os.environ.get("VOK_FUZZ_ROUNDS", "400"))
        seconds = float(os.environ.get("VOK_FUZZ_SECONDS", "180"))
        print("fuzz seed %d (replay with VOK_FUZZ_SEED=%d)" % (seed, seed), file=sys.stderr, flush=True)
        rng = random.Random(seed)

        watched = self.folder("watched")
        inbox = os.path.join(watched, "inbox")
        os.makedirs(inbox)
        relh.empty_folder(inbox)
        # Without it, Wine would wait 2 s for a window manager whenever a round ends right
        # after the existing-file prompt appeared (ReturnToIdle hides it again).
        relh.windows_unmanaged()
        outbox = self.folder("outbox")
        outgoing = os.path.join(outbox, "mine.bin")
        outgoing_data = os.urandom(3000)
        with open(outgoing, "wb") as f:
            f.write(outgoing_data)
        vok = self.start_vok("target")
        vok.set_save_to(inbox, use_peer_folder=False)
        escape = relh.EscapeWatch(watched, inbox, [vok.folder, self.tmp.path], MARK)
        figures = {"rounds": 0, "lines": 0, "streams": 0, "bytes": 0, "ended": 0, "transfers": 0,
                   "interleaved": 0, "attacks": 0, "names": 0, "resumes": 0, "foreign": 0, "floods": 0,
                   "flood_lines": 0, "flood_ping": 0}
        memory = relh.MemoryBound(vok)

        deadline = time.monotonic() + seconds
        large = True
        peer = relh.connect_receiver(self, vok, large)
        while figures["rounds"] < rounds and time.monotonic() < deadline:
            figures["rounds"] += 1
            n = figures["rounds"]
            context = "round %d, seed %d" % (n, seed)
            maker = LineMaker(rng, large)
            # Some rounds give VOK a file to send, so the replies meet a live sender too.
            queued = rng.random() < 0.3
            if queued:
                vok.queue(outgoing)
            self.sent = []
            kind = rng.random()
            if not queued and kind < 0.2:
                self.interleaved_transfer(rng, vok, peer, inbox, large, figures)
                ended = 0
            elif not queued and kind < 0.4:
                ended, peer = self.attack_round(rng, vok, peer, inbox, large, figures)
            else:
                ended = self.fuzz_round(rng, peer, maker, figures)
            figures["ended"] += ended
            context += "; sent: " + relh.summary(self.sent)

            self.assertTrue(vok.alive(), "VOK ended in " + context)
            self.assertLess(relh.ping(vok), 1000000, "VOK's window did not answer in 1 s in " + context)
            memory.check(context)
            escape.check(self, context)
            self.assertEqual(relh.read(outgoing), outgoing_data, "the file to send changed in " + context)

            # Reconnect (alternating the generation) and move one normal file.
            peer.close()
            relh.wait_idle(vok)
            # Whatever the peer's text held, the log is whole lines and the pane its last six.
            relh.log_consistency(self, vok)
            vok.clear_send_list()
            relh.empty_folder(inbox)
            large = not large
            if rng.random() < 0.1:
                self.odd_name_transfer(rng, vok, inbox, large, figures)
            peer = relh.connect_receiver(self, vok, large)
            data = os.urandom(rng.randrange(1, 200000))
            rh.send_file(self, peer, b"\\good\\r%d.bin" % n, data, large=large)
            self.assertEqual(relh.read(os.path.join(inbox, "good", "r%d.bin" % n)), data, context)
            figures["transfers"] += 1
        peer.close()
        print("fuzz figures: %d rounds, %d lines, %d data streams (%d bytes), %d rounds ended by VOK, "
              "%d good transfers checked, %d files with lines between their data, %d attacks, "
              "%d odd peer names, %d RESUMEs of finished files, %d command sequences around foreign "
              "files, %d floods (%d lines, longest ping %.1f ms), memory %d..%d KiB; seed %d" %
              (figures["rounds"], figures["lines"], figures["streams"], figures["bytes"], figures["ended"],
               figures["transfers"], figures["interleaved"], figures["attacks"], figures["names"],
               figures["resumes"], figures["foreign"], figures["floods"], figures["flood_lines"],
               figures["flood_ping"] / 1000, memory.first // 1024, memory.highest // 1024, seed),
              file=sys.stderr, flush=True)
        self.assertGreaterEqual(figures["rounds"], min(rounds, 20))

    def interleaved_transfer(self, rng, vok, peer, inbox, large, figures):
        """A normal file whose data comes in pieces with harmless lines between them: it must
        complete with code 0, whole, with its attributes and time, logged under its own name."""
        data = os.urandom(rng.randrange(2, 300000))
        attributes = rng.choice([0x20, 0x21, 0x22, 0x23])
        name = "mid%d.bin" % figures["rounds"]
        rh.create(peer, len(data), b"\\" + name.encode(), attributes=attributes, large=large)
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        cuts = sorted(rng.randrange(1, len(data)) for _ in range(rng.randrange(1, 5)))
        start, asked = 0, 0
        for cut in cuts + [len(data)]:
            peer.send_data(data[start:cut])
            lines = [harmless_line(rng, large) for _ in range(rng.randrange(1, 4))]
            asked += sum(line.startswith(b"DIR ") for line in lines)
            self.sent += [b"<%d data bytes>" % (cut - start)] + lines
            start = cut
            peer.send_lines(*lines)
            figures["lines"] += len(lines)
        context = "interleaved round %d: %s" % (figures["rounds"], relh.summary(self.sent))
        try:
            replies = peer.read_lines_until(b"CLOSE ", 20)
            replies += [peer.read_line() for _ in range(asked - (len(replies) - 1))]
        except (vokpeer.PeerTimeout, vokpeer.PeerClosed) as error:
            raise AssertionError("%s\n%s; VOK said %r; its log ends %r" %
                                 (error, context, peer.vok_lines[-8:], vok.latest_log))
        self.assertEqual(replies.count(b"CLOSE 0"), 1, context + "; replies %r" % replies)
        self.assertTrue(all(r.startswith(b"DIR2 ") or r == b"CLOSE 0" for r in replies), replies)
        target = os.path.join(inbox, name)
        self.assertEqual(relh.read(target), data, context)
        self.assertEqual(rh.dos_attributes(target), attributes & 0x07, context)
        self.assertEqual(os.stat(target).st_mtime_ns, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100, context)
        # The whole log: the file's data may overtake the lines sent between its pieces (the
        # two connections keep no order between them), and six of those would fill the pane.
        done = "Reception completed. " + voktest.win_path(target)
        voktest.wait_until(lambda: done in vok.log(), 5, message=context + "; no " + done)
        figures["interleaved"] += 1
        figures["streams"] += len(cuts) + 1
        figures["bytes"] += len(data)

    def attack_round(self, rng, vok, peer, inbox, large, figures):
        """One attack with its own check: a refused path in a path-carrying command, growing
        prefixes of a finished file asked for with VERIFY, the same of a partial file (which
        alone is digested), RESUME of a finished file, a command sequence around files someone
        else put there, or a flood of cheap lines. Returns (1 when VOK ended the connection,
        the peer connected now)."""
        figures["attacks"] += 1
        kind = rng.randrange(6)
        if kind == 0:
            return self.refused_path_attack(rng, peer, inbox, large), peer
        if kind == 1:
            self.finished_file_verify_attack(rng, peer, inbox, large)
        elif kind == 2:
            self.partial_file_verify(rng, peer, inbox, large)
        elif kind == 3:
            figures["resumes"] += 1
            return 0, self.finished_file_resume_attack(rng, vok, peer, inbox, large)
        elif kind == 4:
            figures["foreign"] += 1
            return 0, self.foreign_files_attack(rng, vok, peer, inbox, large)
        else:
            self.flood_attack(rng, vok, peer, inbox, large, figures)
        return 0, peer

    def refused_path_attack(self, rng, peer, inbox, large):
        path = refused_path(rng, rng.choice([PROBE_NAME.encode(), b"good", MARK + b"a"]))
        folder, _, name = path.rpartition(b"\\")
        creation, access, write = self.times(rng)
        line = rng.choice([
            lambda: b"DIR " + path,
            lambda: vokpeer.mkdir_line(0x10, path, large),
            lambda: vokpeer.create_line(0x20, creation, access, write, rng.choice([0, 10]), folder, name, large),
            lambda: vokpeer.resume_line(0x20, creation, access, write, 5000, 1024, folder, name, large),
            lambda: vokpeer.verify_line(rng.randrange(1, 10), folder, name, large),
        ])()
        self.sent.append(line)
        before = rh.tree(inbox)
        asked = len(peer.vok_lines)
        peer.send_line(line)
        context = "refused path: %s" % relh.summary(self.sent)
        self.assertTrue(peer.wait_closed(10), "the connection stayed; " + context)
        self.assertEqual(peer.vok_lines[asked:], [], "VOK answered; " + context)
        self.assertEqual(rh.tree(inbox), before, context)
        return 1

    def finished_file_verify_attack(self, rng, peer, inbox, large):
        """Every file in the folder is finished here (the folder was emptied and one file
        received since the last round): no prefix of any of them may be digested."""
        files = [os.path.relpath(os.path.join(folder, name), inbox)
                 for folder, _, names in os.walk(inbox) for name in names]
        target = rng.choice(files)
        folder, _, name = ("\\" + target.replace("/", "\\")).encode().rpartition(b"\\")
        size = os.path.getsize(os.path.join(inbox, target))
        lengths = list(range(1, rng.randrange(2, 10))) + [rng.randrange(size + 2)]
        for length in lengths:
            line = vokpeer.verify_line(length, folder, name, large)
            self.sent.append(line)
            peer.send_line(line)
            self.assertEqual(peer.read_line(), b"VERIFY2 1", "finished file %s: %s" % (target, relh.summary(self.sent)))

    def partial_file_verify(self, rng, peer, inbox, large):
        data = os.urandom(rng.randrange(2, 100000))
        held = rng.randrange(1, len(data))
        name = b"partial.bin"
        rh.create(peer, len(data), b"\\" + name, large=large)
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:held])
        voktest.wait_until(lambda: os.path.getsize(os.path.join(inbox, "partial.bin")) == held, 10,
                           message="the partial file did not reach %d bytes" % held)
        lengths = sorted(rng.randrange(held + 1) for _ in range(rng.randrange(1, 6))) + [held, held + 1]
        lines = [vokpeer.verify_line(length, b"", name, large) for length in lengths]
        self.sent += [b"CREATE of %d bytes, %d sent" % (len(data), held)] + lines
        for line, length in zip(lines, lengths):
            peer.send_line(line)
            expected = vokpeer.verify2_line(vokpeer.sha1(data[:length]) if length <= held else None)
            self.assertEqual(peer.read_line(), expected, "partial file: %s" % relh.summary(self.sent))

    def reconnect(self, vok, peer, large):
        """A fresh connection, which closes whatever file the last one left open."""
        peer.close()
        relh.wait_idle(vok)
        return relh.connect_receiver(self, vok, large)

    def unreadable(self, peer, inbox, relative, state, large, context):
        """The file keeps its bytes, time and attributes, and VERIFY digests no prefix of it."""
        folder, name = wire_path(relative)
        recovered, replies = relh.recover_by_prefix_digests(peer, folder, name, min(len(state[0]), 64), large)
        self.assertEqual(recovered, b"", "the peer read %d bytes of %s through VERIFY; %s" %
                         (len(recovered), relative, context))
        self.assertEqual(replies, [b"VERIFY2 1"], context)
        self.assertEqual(rh.file_state(os.path.join(inbox, relative)), state, "%s changed; %s" % (relative, context))

    def finished_file_resume_attack(self, rng, vok, peer, inbox, large):
        """RESUME of a finished file (the probe, the last round's file, or one someone else put
        there) at an offset and size an attacker would try, sometimes with bytes behind it. It
        must answer CREATE2 16, be logged and counted as an error, and leave the file unchanged
        and unreadable by VERIFY after a reconnection. Returns the peer connected now."""
        if rng.random() < 0.5:
            place_foreign_file(rng, inbox, rng.choice(["theirs.txt", "sub/theirs.bin"]))
        target = rng.choice(finished_files(inbox))
        path = os.path.join(inbox, target)
        state = rh.file_state(path)
        size, offset = rng.choice(RESUME_FORMS)(len(state[0]), rng)
        folder, name = spelled(rng, target)
        creation, access, write = self.times(rng)
        line = vokpeer.resume_line(rng.choice([0x20, 0x21, 0x26]), creation, access, write, size, offset,
                                   folder, name, large)
        self.sent.append(line)
        errors = relh.error_count(vok)
        peer.send_line(line)
        reply = peer.read_line()
        # The handler logs before it queues its reply; the pane shows the last six lines.
        latest = vok.latest_log.split("\r\n")
        if target != PROBE_NAME and rng.random() < 0.5:
            data = os.urandom(rng.randrange(1, 100))
            self.sent.append(b"<%d data bytes>" % len(data))
            peer.send_data(data)
            relh.probe(peer, "data behind a RESUME")
        peer = self.reconnect(vok, peer, large)
        context = "RESUME of finished %s answered %r: %s" % (target, reply, relh.summary(self.sent))
        self.unreadable(peer, inbox, target, state, large, context)
        self.assertEqual(reply, b"CREATE2 16", context)
        # The log names the path as the peer spelled it, below the receiving folder.
        self.assertIn("Error: Unable to update. %s\\%s" % (voktest.win_path(inbox), (folder + b"\\" + name)[1:].decode()),
                      latest, context)
        self.assertEqual(relh.error_count(vok), errors + 1, context)
        return peer

    def foreign_files_attack(self, rng, vok, peer, inbox, large):
        """Files someone else put into the receiving folder (and the last round's file), a
        partial file of someone else's, and a random sequence of what an attacker would try
        around them: RESUME at any offset with bytes behind it, CREATE then its bytes cut off,
        zero-byte CREATEs, MKDIR over or below them, VERIFY, VERIFYSTOP, ABORT AT, stray data
        bytes, reconnections. No handler may give BaseTime to a file holding bytes this peer
        did not send: afterwards every foreign file that no CREATE of the attacker named keeps
        its bytes, time and attributes, and VERIFY digests no prefix of it. Returns the peer
        connected now."""
        for i in range(rng.randrange(1, 4)):
            place_foreign_file(rng, inbox, rng.choice(["f%d.txt", "sub/f%d.bin", "sub/deeper/F%d.DAT"]) % i)
        foreign = {same_entry(*wire_path(f)): (f, rh.file_state(os.path.join(inbox, f)))
                   for f in finished_files(inbox) if f != PROBE_NAME}
        # A partial file of another reception: resuming and digesting it is its purpose.
        partial = "other-partial.bin"
        relh.write(os.path.join(inbox, partial), os.urandom(rng.randrange(1, 5000)))
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        os.utime(os.path.join(inbox, partial), ns=(0, (base_time - vokpeer.UNIX_EPOCH_FILETIME) * 100))
        replaced = set()
        targets = [f for f, _ in foreign.values()]
        own = ["own%d.bin" % i for i in range(3)]

        def send(line):
            self.sent.append(line)
            peer.send_line(line)

        def data(count):
            self.sent.append(b"<%d data bytes>" % count)
            peer.send_data(os.urandom(count))

        for step in range(rng.randrange(4, 14)):
            action = rng.choice(["resume", "resume", "resume", "create", "create", "zero", "mkdir", "verify",
                                 "verifystop", "abort", "data", "reconnect", "dir"])
            creation, access, write = self.times(rng)
            try:
                if action == "reconnect":
                    self.sent.append(b"<reconnection>")
                    peer = self.reconnect(vok, peer, large)
                    continue
                if action == "resume":
                    target = rng.choice(targets + [partial] + own)
                    path = os.path.join(inbox, target)
                    n = os.path.getsize(path) if os.path.isfile(path) else rng.randrange(1, 100)
                    size, offset = rng.choice(RESUME_FORMS)(max(n, 1), rng)
                    send(vokpeer.resume_line(0x20, creation, access, write, size, offset, *spelled(rng, target),
                                             large=large))
                    if rng.random() < 0.6:
                        data(rng.randrange(1, 200))
                elif action in ("create", "zero"):
                    target = rng.choice(targets + own + own) if rng.random() < 0.3 else rng.choice(own)
                    if rng.random() < 0.2:
                        target += "/below"  # a foreign file where a folder is needed
                    folder, name = spelled(rng, target)
                    replaced.add(same_entry(folder, name))
                    size = 0 if action == "zero" else rng.randrange(1, 5000)
                    send(vokpeer.create_line(0x20, creation, access, write, size, folder, name, large))
                    if size:
                        data(rng.randrange(size))
                elif action == "mkdir":
                    target = rng.choice(targets) + rng.choice(["", "", "/inside"])
                    folder, name = spelled(rng, target)
                    send(vokpeer.mkdir_line(0x10 | rng.choice([0, 1, 2, 4, 0x20]), folder + b"\\" + name, large))
                elif action == "verify":
                    send(vokpeer.verify_line(rng.randrange(1, 400), *spelled(rng, rng.choice(targets + [partial])),
                                             large=large))
                elif action == "verifystop":
                    send(b"VERIFYSTOP")
                elif action == "abort":
                    send(vokpeer.abort_at_line(rng.randrange(300)))
                elif action == "data":
                    data(rng.randrange(1, 3000))
                else:
                    send(b"DIR " + b"\\".join(spelled(rng, rng.choice(targets))))
                ended = not relh.probe(peer, "step %d" % step)
            except (OSError, vokpeer.PeerClosed):
                ended = True
            if ended:
                self.sent.append(b"<VOK ended the connection>")
                peer = self.reconnect(vok, peer, large)
        peer = self.reconnect(vok, peer, large)
        context = "files %s, replaced %s: %s" % (sorted(f for f, _ in foreign.values()), sorted(replaced),
                                                 relh.summary(self.sent))
        for key, (relative, state) in sorted(foreign.items()):
            if key not in replaced:
                self.unreadable(peer, inbox, relative, state, large, context)
        return peer

    def flood_attack(self, rng, vok, peer, inbox, large, figures):
        """Bursts of 100 to 500 KB of cheap lines of one to three kinds, sent as fast as TCP
        takes them while the main window is pinged from another thread: every ping must be
        answered within 100 ms, and every line answered in the order sent."""
        kinds = rng.sample(sorted(relh.CHEAP_LINES), rng.choice([1, 1, 2, 3]))
        lines = min(relh.CHEAP_LINES[kind][0] for kind in kinds)
        relh.flood_fixture(inbox, rng.choice([1000, 2000, 3000]) if any("many" in k for k in kinds) else 0)
        peer.send_line(b"DIR \\" + PROBE_NAME.encode())
        probe_answer = peer.read_line()
        mixed = rng.random() < 0.5
        bursts, expected = relh.flood_bursts(kinds, lines, rng.randrange(1, 4), large, probe_answer,
                                             (lambda i: rng.randrange(len(kinds))) if mixed else None)
        count = sum(burst.count(b"\0") for burst in bursts)
        self.sent.append(b"<flood of %d %s lines of %s in %d bursts, %d bytes>" %
                         (count, b"mixed" if mixed else b"alternating", ", ".join(kinds).encode(), len(bursts),
                          sum(map(len, bursts))))
        context = relh.summary(self.sent)
        replies, watch, seconds = relh.flood(vok, peer, bursts, expected, context)
        self.assertIsNone(relh.first_difference(replies, expected), context)
        self.assertEqual(watch.late(WINDOW_ANSWER_LIMIT), [], "pings over %d ms (us) of %d in %.1f s: %s" %
                         (WINDOW_ANSWER_LIMIT // 1000, len(watch.samples), seconds, context))
        figures["floods"] += 1
        figures["flood_lines"] += count
        figures["flood_ping"] = max(figures["flood_ping"], watch.longest)

    @staticmethod
    def times(rng):
        return [rng.randrange(1 << 64) for _ in range(3)]

    def odd_name_transfer(self, rng, vok, inbox, large, figures):
        """A peer with an odd HELLO name sends one file with the per-peer option on: it must
        land in a folder of its own below the receiving folder, named as the name rules say."""
        vok.set_save_to(inbox, use_peer_folder=True)
        name = odd_hello_name(rng)
        folder = expected_peer_folder(name, "127.0.0.1")
        peer = relh.connect_receiver(self, vok, large, name=name)
        context = "HELLO name %r" % name
        rh.send_file(self, peer, b"\\odd\\named.bin", b"odd", large=large)
        self.assertEqual(relh.read(os.path.join(inbox, folder, "odd", "named.bin")), b"odd", context)
        self.assertEqual(sorted(os.listdir(inbox)), sorted([PROBE_NAME, folder]), context)
        peer.close()
        relh.wait_idle(vok)
        vok.set_save_to(inbox, use_peer_folder=False)
        relh.empty_folder(inbox)
        figures["names"] += 1

    def fuzz_round(self, rng, peer, maker, figures):
        """Sends batches of hostile lines and data; returns 1 when VOK ended the connection."""
        for batch in range(rng.randrange(1, 5)):
            payload = bytearray()
            for _ in range(rng.randrange(1, 12)):
                line = maker.random_line()
                payload += line + b"\0"
                self.sent.append(line)
                figures["lines"] += 1
            if rng.random() < 0.03:  # bytes that never end a line
                payload += b"Q" * rng.choice([9000, 70000])
            try:
                relh.send_in_pieces(rng, peer.command, bytes(payload))
                if rng.random() < 0.4:
                    stream = os.urandom(rng.choice([1, 100, 5000, 70000, 300000]))
                    self.sent.append(b"<%d data bytes>" % len(stream))
                    peer.send_data(stream)
                    figures["streams"] += 1
                    figures["bytes"] += len(stream)
                # An empty line ends any partial line; the probe's answer shows that VOK has
                # handled everything before it.
                if not relh.probe(peer, batch):
                    return 1
            except (OSError, vokpeer.PeerClosed):
                return 1
        return 0


if __name__ == "__main__":
    voktest.main()
