"""The PIPELINE extension between two VOKs, at the wire level.

Agreed when both FEATURES lines name PIPELINE. As a sender, VOK then asks DIR, of a receiver
that named CONFIRM too (the file then goes with CREATENEW), for the next SendList entry (a file that came from expanding a dropped folder, not one whose remote path is
the current file's in any letter case or holds a '~') while the current file's data goes out or
its CLOSE is awaited, with never more than one DIR unanswered; and it hands a file of 1 to
1,048,576 bytes sent whole to the data channel right behind its CREATE, without waiting for
CREATE2. As a receiver it keeps up to 1,048,576 bytes that arrive while no file is open for the
file its next CREATE opens, ends the connection on more, and drops exactly a small file's size
from the data channel when that file's CREATE fails. Without the agreement nothing changes on
the wire besides VOK's own FEATURES line.

Bounded: about 90 s."""

import os
import re
import time

import event_receiver
import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

SMALL = 1048576


def remote_of(windows_path):
    """The remote path VOK names for a local Windows path (its full path below the drive)."""
    return windows_path[2:].encode("cp1252")


class TraceReceiver(event_receiver.EventReceiver):
    """A receiver of a whole transfer from VOK, scripted as one built to the protocol would
    answer, that holds its replies where the test needs to see what VOK does meanwhile, and
    keeps everything in the order it saw it.

    For each file: after VOK's CREATE it waits for the file's bytes before it answers CREATE2
    (up to `early_wait` for a file of 1..1,048,576 bytes, half a second for any other), answers
    CREATE2 0 (or the code the test chose), takes the bytes, stores them below `store`, and
    before its CLOSE waits up to `hold` for VOK's DIR of the next entry. A DIR that came before
    the CLOSE is answered before it, or, for the remote paths in `late`, half a second after it,
    so that VOK has to wait for the answer it asked for."""

    def __init__(self, test, peer, files, store, early_wait=10.0, hold=3.0, answers=None,
                 create_codes=None, aborted=(), late=()):
        super().__init__(test, peer)
        self.store = store
        self.files = files  # remote path -> local Unix path
        self.early_wait, self.hold = early_wait, hold
        self.answers = answers or {}  # remote path -> DIR2 digit (0 by default)
        self.create_codes = create_codes or {}  # remote path -> CREATE2 code (0 by default)
        self.aborted = set(aborted)  # remote paths answered with ABORT REQUEST instead of CLOSE
        self.abort_at = []  # VOK's ABORT AT lines
        self.late = set(late)
        self.data = bytearray()
        self.asked = []  # DIR paths not answered yet (never more than one)
        self.answered = []  # DIR paths answered whose CREATE has not come
        self.creates = []  # (CREATE line, path its DIR named) not taken yet
        self.order = []  # remote paths in the order of their CREATE
        self.ahead = set()  # remote paths whose DIR came before the previous file's last reply
        self.confirming = set()  # remote paths that came with CREATENEW (CONFIRM)
        self.early = set()  # remote paths whose bytes came before the peer's CREATE2
        self.before_create = {}  # remote path -> the MKDIR lines right before its CREATE
        self.current = None  # the remote path whose CLOSE (or failing CREATE2) is not sent yet

    def _take(self, event):
        kind, value = event
        if kind == "data":
            self.data += value
            self.events.append(("data", len(value)))
            return
        self.events.append(("vok", value))
        if value.startswith(b"DIR "):
            self.test.assertEqual(self.asked, [], "a second DIR while one was unanswered:" + self.trace())
            self.test.assertNotIn(value[4:], self.answered, "a second DIR for an answered entry:" + self.trace())
            self.asked.append(value[4:])
        elif value.startswith((b"CREATE ", b"CREATENEW ")):
            self.test.assertIsNone(self.current, "a CREATE before the last reply for %r:%s" %
                                   (self.current, self.trace()))
            self.test.assertTrue(self.answered, "a CREATE before its DIR was answered:" + self.trace())
            mkdirs = []
            for kind_before, line in reversed(self.events[:-1]):
                if kind_before == "data":
                    continue
                if kind_before != "vok" or not line.startswith(b"MKDIR "):
                    break
                mkdirs.insert(0, line)
            self.creates.append((value, self.answered.pop(0)))
            if value.startswith(b"CREATENEW "):
                self.confirming.add(self.creates[-1][1])
            self.before_create[self.creates[-1][1]] = mkdirs
        elif value.startswith(b"ABORT AT "):
            self.abort_at.append(value)

    def answer_dir(self):
        path = self.asked.pop(0)
        self.send(vokpeer.dir2_line(self.answers.get(path, 0)))
        self.answered.append(path)

    def take_bytes(self, size, what):
        self.need(lambda: len(self.data) >= size, 10, what)
        got = bytes(self.data[:size])
        del self.data[:size]
        return got

    def run(self, count):
        """Takes count files, the first one's DIR still to come; then checks that VOK sends
        nothing more for a moment."""
        self.need(lambda: self.asked, 10, "the first DIR")
        self.answer_dir()
        for index in range(count):
            self.take_file(last=index == count - 1)
        self.pump(lambda: False, 0.5)
        self.test.assertEqual((self.asked, self.creates, bytes(self.data)), ([], [], b""),
                              "VOK sent more than the transfer:" + self.trace())

    def take_file(self, last):
        self.need(lambda: self.creates, 10, "a CREATE")
        line, asked_for = self.creates.pop(0)
        create = vokpeer.parse_file_line(line)
        path = create["path"]
        self.test.assertEqual(path, asked_for, "a CREATE for another file than the DIR:" + self.trace())
        local = self.files[path]
        content = relh.read(local)
        size = len(content)
        self.test.assertEqual((create["size"], create["write"]), (size, sh.file_filetimes(local)[1]), path)
        self.order.append(path)
        self.current = path
        ahead = None
        wait = self.early_wait if 1 <= size <= SMALL else 0.5
        self.pump(lambda: len(self.data) >= max(size, 1), wait)
        if self.data:
            self.early.add(path)
        code = self.create_codes.get(path, 0)
        if code:
            # No CLOSE follows a failed CREATE; bytes sent with it are the receiver's to drop.
            self.current = None
            self.send(vokpeer.create2_line(code))
            if path in self.early:
                self.take_bytes(size, "the bytes of the refused file")
            self.after_last_reply(path, last)
            return
        if size == 0:
            self.current = None
            self.send(vokpeer.close_line(0), vokpeer.create2_line(0))
        else:
            self.send(vokpeer.create2_line(0))
            got = self.take_bytes(size, "the file's %d bytes" % size)
            self.test.assertEqual(got, content, "the bytes of %r" % path)
            if path in self.aborted:
                self.abort(size)
                self.after_last_reply(path, last)
                return
            if not last:
                self.pump(lambda: self.asked, self.hold)
            ahead = self.asked[0] if self.asked else None
            if ahead is not None and ahead not in self.late:
                # Told about the next file, VOK still waits for this one's CLOSE.
                self.answer_dir()
                self.pump(lambda: self.data, 0.3)
            self.test.assertEqual(bytes(self.data), b"", "bytes beyond the file before its CLOSE:" + self.trace())
        target = os.path.join(self.store, *path.decode("cp1252").split("\\")[1:])
        relh.write(target, content)
        if size:
            self.current = None
            self.send(vokpeer.close_line(0))
            if ahead is not None:
                self.ahead.add(ahead)
                if ahead in self.late:
                    # VOK waits for the answer it has asked for: no second DIR, no CREATE.
                    self.pump(lambda: self.creates, 0.5)
                    self.test.assertEqual(self.creates, [], "a CREATE before its DIR was answered")
                    self.answer_dir()
        self.after_last_reply(path, last)

    def abort(self, size):
        """The receiver asks to abort the file whose bytes all came: VOK names them all in its
        ABORT AT, and takes no next file before the ABORT DONE."""
        self.send(b"ABORT REQUEST")
        self.need(lambda: self.abort_at, 10, "ABORT AT")
        self.test.assertEqual(self.abort_at, [b"ABORT AT %d" % size])
        self.pump(lambda: self.creates, 0.5)
        self.current = None
        self.send(b"ABORT DONE")

    def after_last_reply(self, path, last):
        if last or self.answered:
            return
        self.need(lambda: self.asked, 10, "the DIR of the entry after %r" % path)
        self.answer_dir()

    def words(self):
        """The command words of every line VOK sent during the transfer."""
        return {line.split(b" ")[0] for kind, line in self.events if kind == "vok"}


def make_files(folder, sizes):
    """Files of the given sizes, by name, each of its own bytes; returns their paths by name."""
    paths = {}
    for seed, (name, size) in enumerate(sorted(sizes.items())):
        paths[name] = os.path.join(folder, name)
        relh.write(paths[name], sh.pattern(size, seed + 3))
    return paths


def completed_lines(vok):
    return [line for line in vok.log_lines() if line.startswith("Transmission completed. ")]


# A dropped folder: 4 KiB files, the largest file sent with its CREATE, the smallest sent after
# CREATE2 0, an empty file and a one-byte file; g.bin's folder is missing at the receiver.
FOLDER_SIZES = {"a.bin": 4096, "b.bin": SMALL, "c.bin": SMALL + 1, "d.bin": 0, "e.bin": 4096,
                "f.bin": 1, "g.bin": 4096}


class SendingFolder(voktest.VokTestCase):
    def send_folder(self, features, late=(), **receiver_options):
        """Sends the dropped folder to a receiver that named the features; the DIRs of the
        files named in late are answered late when asked ahead. Returns the receiver and the
        remote paths by name."""
        vok, peer = sh.connected_sender(self, features=features)
        self.assertEqual(peer.vok_features,
                         [b"PIPELINE", b"TOTALS", b"OVERLAP", b"CANCEL", b"CONFIRM", b"SECURE", b"UTF8"])
        top = self.folder("src", "Drop")
        paths = make_files(top, FOLDER_SIZES)
        remote = {name: sh.remote_path(p) for name, p in paths.items()}
        files = {remote[name]: p for name, p in paths.items()}
        receiver = TraceReceiver(self, peer, files, self.folder("peer-store"), answers={remote["g.bin"]: 2},
                                 late={remote[name] for name in late}, **receiver_options)
        vok.queue(top)
        receiver.run(len(files))
        vok.wait_for(lambda: len(completed_lines(vok)) == len(files), 10, "not every file completed")
        self.assertEqual(completed_lines(vok),
                         ["Transmission completed. " + voktest.win_path(files[p]) for p in receiver.order])
        self.assertEqual(vok.send_list, [])
        # The missing folder is announced, outermost first, between its answer and its CREATE.
        folders = sh.remote_folder(paths["g.bin"]).split("\\")[1:]
        self.assertEqual([re.sub(rb"^MKDIR [0-9A-F]+ ", b"", m) for m in receiver.before_create[remote["g.bin"]]],
                         [("\\" + "\\".join(folders[:i])).encode() for i in range(1, len(folders) + 1)])
        for name, path in paths.items():
            self.assertEqual(relh.read(os.path.join(receiver.store, *folders, name)), relh.read(path), name)
        # A file asked about ahead goes with CREATENEW, the first file never does, and only a
        # receiver that named CONFIRM is asked ahead. (VOK may ask about the file behind an
        # empty one before it has read that file's CLOSE, which this receiver sent at once.)
        self.assertLessEqual(receiver.ahead, receiver.confirming, receiver.trace())
        self.assertLessEqual(receiver.confirming, set(receiver.order[1:]), receiver.trace())
        confirming = features is not None and b"CONFIRM" in features
        self.assertEqual(receiver.words(), {b"MKDIR", b"DIR", b"CREATE"} | ({b"CREATENEW"} if confirming else set()))
        self.assertEqual([line for line in peer.vok_lines if line.startswith(b"FEATURES")],
                         [b"FEATURES PIPELINE TOTALS OVERLAP CANCEL CONFIRM SECURE UTF8"])
        return receiver, remote

    def test_a_confirming_receiver_is_asked_ahead_and_gets_small_files_with_their_create(self):
        receiver, remote = self.send_folder(b"PIPELINE CONFIRM", late=("b.bin", "e.bin", "g.bin"))
        self.assertEqual(receiver.early, {remote[n] for n, size in FOLDER_SIZES.items() if 1 <= size <= SMALL},
                         receiver.trace())
        # Every file but the first is asked about during the file before it; after the empty
        # file, whose CLOSE comes with its CREATE2, there may be no time to.
        after_empty = set(receiver.order[receiver.order.index(remote["d.bin"]) + 1:][:1])
        self.assertEqual(receiver.ahead - after_empty, set(receiver.order[1:]) - after_empty, receiver.trace())
        self.assertTrue(receiver.late & receiver.ahead, "no DIR asked ahead was answered late")

    def test_a_pipeline_receiver_without_confirm_is_asked_in_each_files_turn(self):
        # An answer given ahead would be as old as the file before the entry: a file of that
        # name may appear meanwhile, and a receiver without CONFIRM could not refuse it.
        receiver, remote = self.send_folder(b"PIPELINE OVERLAP", hold=1.0)
        self.assertEqual(receiver.early, {remote[n] for n, size in FOLDER_SIZES.items() if 1 <= size <= SMALL},
                         receiver.trace())
        self.assertEqual((receiver.ahead, receiver.confirming), (set(), set()), receiver.trace())

    def test_a_receiver_without_pipeline_sees_one_request_at_a_time(self):
        receiver, _ = self.send_folder(None, early_wait=0.5, hold=1.0)
        self.assertEqual(receiver.early, set(), receiver.trace())
        self.assertEqual(receiver.ahead, set(), receiver.trace())


class SendingFailedCreate(voktest.VokTestCase):
    def test_a_refused_or_aborted_small_file_is_logged_and_the_next_file_follows(self):
        vok, peer = sh.connected_sender(self, features=b"PIPELINE")
        cases = [  # the receiver's answer to b.bin once its bytes came, VOK's line for it
            ("CREATE2 8", "Error: Unable to create. "),
            ("CREATE2 16", "Error: Unable to update. "),
            ("ABORT REQUEST", "Error: Transmission aborted. "),
        ]
        for number, (answer, message) in enumerate(cases):
            with self.subTest(answer=answer):
                top = self.folder("src", "Refused%d" % number)
                paths = make_files(top, {"a.bin": 3000, "b.bin": 5000, "c.bin": 7000})
                files = {sh.remote_path(p): p for p in paths.values()}
                refused = sh.remote_path(paths["b.bin"])
                if answer.startswith("CREATE2"):
                    options = {"create_codes": {refused: int(answer.split()[1])}}
                else:
                    options = {"aborted": {refused}}
                receiver = TraceReceiver(self, peer, files, self.folder("store%d" % number), **options)
                vok.queue(top)
                receiver.run(len(files))
                self.assertIn(refused, receiver.early, "the refused file's bytes did not come with its CREATE")
                # Logged in its turn, and the files after it complete.
                expected = [("Transmission completed. " if p != refused else message) + voktest.win_path(files[p])
                            for p in receiver.order]
                vok.wait_for(lambda: vok.send_list == [], 10, "the SendList did not run empty")
                where = tuple(voktest.win_path(p) for p in files.values())
                outcome = [line for line in vok.log_lines() if line.endswith(where)]
                self.assertEqual(outcome, expected)
                stored = os.path.join(receiver.store, *sh.remote_folder(paths["a.bin"]).split("\\")[1:])
                self.assertEqual(sorted(os.listdir(stored)), ["a.bin", "c.bin"])


def ahead_case(test, case):
    """The SendList of a case, as Windows paths, and the files it sends: remote path -> local
    Unix path."""
    src = test.folder("src", case.replace(" ", "-"))

    def made(*names):
        for name in names:
            relh.write(os.path.join(src, *name.split("/")), sh.pattern(3000, len(name)))
        return voktest.win_path(src)

    def below(entry, *names):
        return {remote_of(entry + "\\" + name.replace("/", "\\")): os.path.join(src, *name.split("/"))
                for name in names}

    if case == "dropped files":
        top = made("one.bin", "two.bin")
        return [top + "\\one.bin", top + "\\two.bin"], below(top, "one.bin", "two.bin")
    if case == "names with a tilde":
        return [made("a~1.bin", "b~2.bin")], below(voktest.win_path(src), "a~1.bin", "b~2.bin")
    if case == "the same folder twice":
        return [made("x.bin")] * 2, below(voktest.win_path(src), "x.bin")
    if case == "the same folder in another letter case":
        top = made("x.bin")
        upper = top[:top.rindex("\\") + 1] + top[top.rindex("\\") + 1:].upper()
        return [top, upper], {**below(top, "x.bin"), **below(upper, "x.bin")}
    if case == "a file, then a sub-folder":
        top = made("a.bin", "z/b.bin")
        return [top], below(top, "a.bin", "z/b.bin")
    # A dropped file, and a dropped folder listed behind it when it was expanded.
    top = made("x.bin", "F/f1.bin", "F/f2.bin")
    return [top + "\\F", top + "\\x.bin"], below(top, "x.bin", "F/f1.bin", "F/f2.bin")


class SendingAskedAheadOrNot(voktest.VokTestCase):
    def test_which_entries_are_asked_ahead(self):
        vok = self.start_vok("sender")
        vok.set_save_to(self.folder("sender-inbox"))
        cases = [  # case, files sent, the names asked ahead
            ("dropped files", 2, set()),
            ("names with a tilde", 2, set()),
            ("the same folder twice", 2, set()),
            ("the same folder in another letter case", 2, set()),
            ("a file, then a sub-folder", 2, None),
            ("a dropped file before a folder's files", 3, {"f1.bin", "f2.bin"}),
        ]
        for number, (case, count, names) in enumerate(cases):
            with self.subTest(case=case):
                entries, files = ahead_case(self, case)
                # Listed before the connection, so that the whole list is there when VOK starts.
                for entry in entries:
                    vok.queue(entry)
                self.assertEqual(vok.send_list, entries)
                done = len(completed_lines(vok))
                peer = sh.connect_receiver(self, vok, features=b"PIPELINE CONFIRM")
                receiver = TraceReceiver(self, peer, files, self.folder("store%d" % number))
                receiver.run(count)
                if names is None:
                    # b.bin is the entry after a.bin only when the sub-folder was taken first;
                    # else a folder is, and a folder is never asked about.
                    lines = [line for kind, line in receiver.events if kind == "vok"]
                    folder = next(i for i, l in enumerate(lines) if re.match(rb"MKDIR .*\\z$", l))
                    first = next(i for i, l in enumerate(lines) if re.match(rb"CREATE .*\\a\.bin$", l))
                    names = {"b.bin"} if folder < first else set()
                expected = {p for p in files if p.rsplit(b"\\", 1)[1].decode() in names}
                self.assertEqual(receiver.ahead, expected, receiver.trace())
                self.assertEqual(receiver.confirming, expected, receiver.trace())
                self.assertEqual(receiver.early, set(receiver.order))
                vok.wait_for(lambda: len(completed_lines(vok)) == done + count, 10, "not every file completed")
                peer.close()
                relh.wait_idle(vok)


class ReceivingPipelined(voktest.VokTestCase):
    def send(self, peer, path, data, order, attributes=0x20, behind=b""):
        """CREATE for the path and the file's bytes, in the order given: "bytes first", "line
        first", "split" (half the bytes before the line, half after it) or "after the reply"
        (the bytes only once CREATE2 came, as without the extension). With bytes first, the
        bytes behind (a later file's) follow the file's own before the line. Returns CREATE2."""
        def line():
            rh.create(peer, len(data), path, attributes)

        if order in ("bytes first", "split"):
            cut = len(data) if order == "bytes first" else len(data) // 2
            peer.send_data(data[:cut] + behind)
            # A round trip on the command channel, and a moment, so that the bytes are there
            # before the CREATE line is read.
            self.assertEqual(rh.ask_dir(peer, b"\\nothing.here")[0], 0)
            time.sleep(0.2)
            line()
            peer.send_data(data[cut:])
        elif order == "line first":
            line()
            peer.send_data(data)
        else:
            line()
        reply = peer.read_line()
        if order == "after the reply":
            peer.send_data(data)
        return reply

    def check_received(self, inbox, name, data, attributes):
        path = os.path.join(inbox, name)
        st = os.stat(path)  # before the reading, which sets the last-access time
        self.assertEqual(relh.read(path), data, name)
        self.assertEqual(st.st_mtime_ns, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100, name)
        self.assertEqual(st.st_atime_ns, (rh.ACCESS - vokpeer.UNIX_EPOCH_FILETIME) * 100, name)
        self.assertEqual(rh.dos_attributes(path), attributes & 0x07, name)

    def test_files_whose_bytes_come_with_their_create(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE")
        cases = [  # bytes and CREATE line in this order, size, attributes
            ("bytes first", 1, 0x20), ("line first", 4096, 0x21), ("bytes first", SMALL, 0x22),
            ("line first", SMALL, 0x20), ("split", 5000, 0x20), ("bytes first", 4096, 0x23),
            ("after the reply", SMALL + 1, 0x20), ("line first", 3, 0x20),
        ]
        for number, (order, size, attributes) in enumerate(cases):
            with self.subTest(order=order, size=size):
                name = "f%d.bin" % number
                data = sh.pattern(size, number)
                self.assertEqual(self.send(peer, b"\\" + name.encode(), data, order, attributes), b"CREATE2 0")
                self.assertEqual(peer.read_line(), b"CLOSE 0")
                self.check_received(inbox, name, data, attributes)
                vok.wait_for_log("Reception completed. " + voktest.win_path(os.path.join(inbox, name)))
        # An empty file still closes before its CREATE2.
        rh.create(peer, 0, b"\\empty.bin")
        self.assertEqual([peer.read_line(), peer.read_line()], [b"CLOSE 0", b"CREATE2 0"])
        self.assertEqual(sorted(os.listdir(inbox)), ["empty.bin"] + ["f%d.bin" % i for i in range(len(cases))])
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)

    def test_a_refused_create_drops_exactly_its_bytes(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE")
        os.makedirs(os.path.join(inbox, "taken"))
        taken = voktest.win_path(os.path.join(inbox, "taken"))
        cases = [  # how the refused file's bytes go, its size, how the next file's go
            ("bytes first", 3000, "line first"), ("line first", 3000, "line first"),
            ("line first", SMALL, "line first"), ("split", 4000, "line first"),
            ("after the reply", 2000, "line first"),
            # Both files' bytes wait before the refused CREATE: only the first 3000 are its.
            ("bytes first", 3000, "already sent"),
        ]
        for number, (order, size, next_order) in enumerate(cases):
            with self.subTest(order=order, size=size, next_order=next_order):
                refused = sh.pattern(size, 100 + number)
                name = "next%d.bin" % number
                data = sh.pattern(4000 + number, number)
                behind = data if next_order == "already sent" else b""
                self.assertEqual(self.send(peer, b"\\taken", refused, order, behind=behind), b"CREATE2 8")
                if next_order == "already sent":
                    rh.create(peer, len(data), b"\\" + name.encode())
                    self.assertEqual(peer.read_line(), b"CREATE2 0")
                else:
                    # The next file straight away, its bytes right behind its CREATE.
                    self.assertEqual(self.send(peer, b"\\" + name.encode(), data, next_order), b"CREATE2 0")
                self.assertEqual(peer.read_line(), b"CLOSE 0")
                self.check_received(inbox, name, data, 0x20)
                self.assertEqual(os.listdir(os.path.join(inbox, "taken")), [])
        self.assertEqual(vok.log_lines().count("Error: Unable to create. " + taken), len(cases))
        self.assertEqual(sorted(os.listdir(inbox)), ["next%d.bin" % i for i in range(len(cases))] + ["taken"])
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)


class ReceivingStrayBytes(voktest.VokTestCase):
    def test_bytes_with_no_file_open(self):
        vok = self.start_vok("receiver")
        inbox = self.folder("inbox")
        cases = [  # features, the stray bytes in writes (a DIR round trip between two), connection kept
            (b"PIPELINE", [SMALL], True),
            (b"PIPELINE", [SMALL + 1], False),
            (b"PIPELINE", [SMALL, 1], False),
            (b"PIPELINE", [4 << 20], False),
            (None, [70000], True),
        ]
        for features, writes, kept in cases:
            with self.subTest(features=features, writes=writes):
                peer = rh.connected_receiver(self, inbox=inbox, vok=vok, features=features)[1]
                # A VOK that neither reads nor closes makes the write fail instead of hang.
                peer.data.settimeout(20)
                stray = sh.pattern(sum(writes), 9)
                with relh.PingWatch(vok) as watch:
                    try:
                        start = 0
                        for index, count in enumerate(writes):
                            if index:
                                rh.ask_dir(peer, b"\\nothing.here")
                            peer.send_data(stray[start:start + count])
                            start += count
                    except OSError as error:
                        self.assertFalse(kept, "the data channel failed: %s" % error)
                    if kept:
                        peer.send_line(vokpeer.dir_line(b"", b"nothing.here"))
                        answered = peer.read_lines_until(b"DIR2 ")
                        self.assertEqual(answered[-1], b"DIR2 0")
                    else:
                        self.assertTrue(peer.wait_closed(10), "the connection stayed")
                        relh.wait_idle(vok)
                self.assertEqual(watch.late(100000), [], "pings over 100 ms (us)")
                self.assertLess(relh.ping(vok), 100000)
                if kept and features:
                    # The kept bytes are the next file's, and nothing was asked of the sender.
                    rh.create(peer, SMALL, b"\\kept.bin")
                    self.assertEqual([peer.read_line(), peer.read_line()], [b"CREATE2 0", b"CLOSE 0"])
                    self.assertEqual(relh.read(os.path.join(inbox, "kept.bin")), stray)
                    self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)
                    os.remove(os.path.join(inbox, "kept.bin"))
                elif kept:
                    # As without the extension: the bytes cannot be written, the sender is asked
                    # to abort, and the next file arrives whole.
                    if b"ABORT REQUEST" not in peer.vok_lines:
                        peer.expect_line(b"ABORT REQUEST")
                    vok.wait_for_log("Error: Unable to write.")
                    rh.send_file(self, peer, b"\\after.bin", sh.pattern(3000, 4))
                    self.assertEqual(relh.read(os.path.join(inbox, "after.bin")), sh.pattern(3000, 4))
                    os.remove(os.path.join(inbox, "after.bin"))
                self.assertEqual(os.listdir(inbox), [])
                peer.close()
                if kept:
                    relh.wait_idle(vok)


if __name__ == "__main__":
    voktest.main()
