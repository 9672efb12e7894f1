"""The CONFIRM extension between two VOKs, at the wire level.

Agreed when both FEATURES lines name CONFIRM and PIPELINE. The sender asks DIR ahead only of
such a receiver, and sends the CREATE of a file whose DIR was answered ahead as CREATENEW: the
answer is as old as the files before the entry, and a file of that name may have appeared on
the receiving side meanwhile. The receiver refuses a CREATENEW with CREATE2 32 when a file of
that name exists by the time it handles the line (dropping a small file's bytes, as for any
failed small CREATE), logging nothing; the sender then logs nothing either and asks DIR again,
and the existing-file prompt, a choice applied to all or a resume decide as in the entry's own
turn. A DIR2 1 answered ahead decides nothing: the entry is asked about again. Without the
agreement CREATENEW is an unknown line, ignored.

Bounded: about 60 s."""

import os

import event_receiver
import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

MIB = 1048576
# DIR2 1 for a file of the receiver's own (not an interrupted one).
EXISTING = vokpeer.dir2_line(1, 0x01D000000000000, 9, 0x20)


class ReceivingCreateNew(voktest.VokTestCase):
    def test_a_file_that_exists_now_is_refused_and_kept(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE OVERLAP CONFIRM")
        self.assertIn(b"CONFIRM", peer.vok_features)
        cases = [  # the CREATENEW's size, whether a file of that name is there, held behind a file
            (5000, True, False), (MIB, True, False), (2 * MIB, True, False), (0, True, False),
            (5000, False, False), (0, False, False), (4096, True, True), (4096, False, True),
        ]
        for number, (size, exists, held) in enumerate(cases):
            with self.subTest(size=size, exists=exists, held=held):
                name = "target%d.bin" % number
                target = os.path.join(inbox, name)
                theirs = b"the receiver's own %d" % number
                if exists:
                    relh.write(target, theirs)
                data = sh.pattern(size, number)
                with_create = 1 <= size <= MIB
                replies = []
                if held:
                    # The CREATENEW waits behind a file being received, whose end lets it go.
                    before = sh.pattern(3000, 90 + number)
                    rh.create(peer, len(before), b"\\before%d.bin" % number)
                    peer.send_data(before[:1000])
                    replies += [b"CREATE2 0", b"CLOSE 0"]
                rh.create(peer, size, b"\\" + name.encode(), command=b"CREATENEW")
                if held:
                    peer.send_data(before[1000:])
                if with_create:
                    peer.send_data(data)
                replies.append(b"CREATE2 32" if exists else b"CREATE2 0")
                if not exists and size:
                    if not with_create:
                        peer.send_data(data)
                    replies.append(b"CLOSE 0")
                if not exists and not size:
                    replies.insert(-1, b"CLOSE 0")
                got = [peer.read_line() for _ in replies]
                if with_create and not held:
                    # VOK may send the CREATE2 of a small file together with its CLOSE.
                    got.sort()
                    replies.sort()
                self.assertEqual(got, replies)
                self.assertEqual(relh.read(target), theirs if exists else data)
                # The next file's bytes are its own: a refused small file's bytes were dropped.
                following = sh.pattern(3000, 40 + number)
                rh.send_file(self, peer, b"\\next%d.bin" % number, following)
                self.assertEqual(relh.read(os.path.join(inbox, "next%d.bin" % number)), following)
        # A refusal on a stale answer is no error of this side.
        self.assertFalse([line for line in vok.log_lines() if line.startswith("Error")], vok.log())
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)

    def test_without_confirm_createnew_is_an_unknown_line(self):
        vok = self.start_vok("receiver")
        inbox = self.folder("inbox")
        for features in (b"PIPELINE OVERLAP", None):
            with self.subTest(features=features):
                peer = rh.connected_receiver(self, inbox=inbox, vok=vok, features=features)[1]
                rh.create(peer, 0, b"\\ignored.bin", command=b"CREATENEW")
                self.assertEqual(rh.ask_dir(peer, b"\\ignored.bin")[0], 0)
                self.assertFalse(os.path.exists(os.path.join(inbox, "ignored.bin")))
                rh.send_file(self, peer, b"\\after.bin", b"after")
                os.remove(os.path.join(inbox, "after.bin"))
                peer.close()
                relh.wait_idle(vok)


class Lines(event_receiver.EventReceiver):
    """What VOK sends, taken in order: its lines one by one, its data bytes gathered."""

    def __init__(self, test, peer):
        super().__init__(test, peer)
        self.lines, self.data = [], bytearray()
        self.mkdirs = 0  # MKDIR lines, left out of the lines

    def _take(self, event):
        kind, value = event
        self.events.append((kind, value if kind != "data" else len(value)))
        if kind == "data":
            self.data += value
        elif value.startswith(b"MKDIR "):
            self.mkdirs += 1
        else:
            self.lines.append(value)

    def await_vok(self, predicate, timeout, what):
        """Takes what VOK sends until the predicate about VOK holds."""
        voktest.wait_until(lambda: self.pump(lambda: False, 0.05) or predicate(), timeout, message=what)

    def line(self, timeout=10):
        self.need(lambda: self.lines, timeout, "a line")
        return self.lines.pop(0)

    def bytes(self, count, timeout=20):
        self.need(lambda: len(self.data) >= count, timeout, "%d bytes" % count)
        got = bytes(self.data[:count])
        del self.data[:count]
        return got


def drop_folder(test, sizes, number):
    """A dropped folder (the case's number's own) of files of these sizes, by name; returns
    it and their Unix paths by name."""
    top = test.folder("src%d" % number, "Drop")
    paths = {}
    for seed, (name, size) in enumerate(sorted(sizes.items())):
        paths[name] = os.path.join(top, name)
        relh.write(paths[name], sh.pattern(size, seed + 11))
    return top, paths


def dir_of(path):
    return b"DIR " + sh.remote_path(path)


class SendingOnAnAnswerGivenAhead(voktest.VokTestCase):
    def send_big_then(self, vok, peer, big, following, ahead_answer):
        """Takes big.bin whole, answering the DIR of the file behind it, asked while big.bin's
        bytes go, with ahead_answer; returns the receiver once big.bin's CLOSE is sent."""
        lines = Lines(self, peer)
        self.assertEqual(lines.line(), dir_of(big))
        lines.send(vokpeer.dir2_line(0))
        create = vokpeer.parse_file_line(lines.line())
        self.assertEqual((create["command"], create["path"]), ("CREATE", sh.remote_path(big)))
        lines.send(vokpeer.create2_line(0))
        self.assertEqual(lines.line(), dir_of(following), "the next file was not asked about ahead")
        lines.send(ahead_answer)
        self.assertEqual(lines.bytes(os.path.getsize(big)), relh.read(big))
        lines.send(vokpeer.close_line(0))
        return lines

    def test_a_createnew_refused_asks_again_and_decides_anew(self):
        vok, peer = sh.connected_sender(self, features=b"PIPELINE CONFIRM")
        cases = [  # the answer to the second DIR, what follows, the log line of target.bin
            ("DIR2 1", "don't transmit", "Transmission skipped. "),
            ("DIR2 1", "overwrite", "Transmission completed. "),
            ("DIR2 0", "CLOSE 0", "Transmission completed. "),
            ("DIR2 0", "CREATE2 32", "Error: Unable to create. "),
            ("DIR2 2", "CLOSE 0", "Transmission completed. "),
        ]
        for number, (second, then, logged) in enumerate(cases):
            with self.subTest(second=second, then=then):
                top, paths = drop_folder(self, {"big.bin": 3 * MIB, "target.bin": 5000}, number)
                big, target = paths["big.bin"], paths["target.bin"]
                content = relh.read(target)
                errors = len([line for line in vok.log_lines() if line.startswith("Error")])
                vok.queue(top)
                lines = self.send_big_then(vok, peer, big, target, vokpeer.dir2_line(0))
                create = vokpeer.parse_file_line(lines.line())
                self.assertEqual((create["command"], create["path"]), ("CREATENEW", sh.remote_path(target)))
                self.assertEqual(lines.bytes(5000), content)
                lines.send(vokpeer.create2_line(32))
                # Nothing failed: the entry is asked about again.
                self.assertEqual(lines.line(), dir_of(target))
                if second == "DIR2 1":
                    lines.send(EXISTING)
                    lines.await_vok(vok.prompt_visible, 10, "no existing-file prompt")
                    vok.choose(4 if then == "don't transmit" else 2)
                else:
                    lines.send(vokpeer.dir2_line(int(second[-1])))
                if then != "don't transmit":
                    mkdirs = lines.mkdirs
                    create = vokpeer.parse_file_line(lines.line())
                    # A folder missing at the receiver is announced before the CREATE.
                    self.assertEqual(lines.mkdirs > mkdirs, second == "DIR2 2", lines.trace())
                    # Asked in its turn, the file goes with an ordinary CREATE.
                    self.assertEqual((create["command"], create["path"]), ("CREATE", sh.remote_path(target)))
                    self.assertEqual(lines.bytes(5000), content)
                    lines.send(*([vokpeer.create2_line(0), vokpeer.close_line(0)] if then != "CREATE2 32"
                                 else [vokpeer.create2_line(32)]))
                lines.await_vok(lambda: vok.send_list == [], 10, "the SendList did not empty")
                lines.pump(lambda: False, 0.3)
                self.assertEqual((lines.lines, bytes(lines.data)), ([], b""), lines.trace())
                where = voktest.win_path(target)
                about = [line for line in vok.log_lines() if line.endswith(where)]
                self.assertEqual(about, [logged + where] if logged else [])
                new_errors = len([line for line in vok.log_lines() if line.startswith("Error")]) - errors
                self.assertEqual(new_errors, 1 if logged and logged.startswith("Error") else 0, vok.log())

    def test_an_existing_file_answered_ahead_is_asked_about_again(self):
        vok, peer = sh.connected_sender(self, features=b"PIPELINE CONFIRM")
        cases = [  # the answer to the second DIR, whether the prompt comes
            ("DIR2 0", False), ("DIR2 1", True),
        ]
        for number, (second, prompt) in enumerate(cases):
            with self.subTest(second=second):
                top, paths = drop_folder(self, {"big.bin": 3 * MIB, "target.bin": 5000}, number)
                big, target = paths["big.bin"], paths["target.bin"]
                vok.queue(top)
                # The receiver had a file of that name while big.bin went; it may be gone by the
                # time target.bin's turn comes.
                lines = self.send_big_then(vok, peer, big, target, EXISTING)
                self.assertEqual(lines.line(), dir_of(target))
                self.assertFalse(vok.prompt_visible(), "prompted on the answer given ahead")
                if prompt:
                    lines.send(EXISTING)
                    lines.await_vok(vok.prompt_visible, 10, "no existing-file prompt")
                    vok.choose(4)
                else:
                    lines.send(vokpeer.dir2_line(0))
                    create = vokpeer.parse_file_line(lines.line())
                    self.assertEqual((create["command"], create["path"]), ("CREATE", sh.remote_path(target)))
                    self.assertEqual(lines.bytes(5000), relh.read(target))
                    lines.send(vokpeer.create2_line(0), vokpeer.close_line(0))
                    vok.wait_for_log("Transmission completed. " + voktest.win_path(target))
                lines.await_vok(lambda: vok.send_list == [], 10, "the SendList did not empty")
                self.assertFalse(vok.prompt_visible())
                lines.pump(lambda: False, 0.3)
                self.assertEqual((lines.lines, bytes(lines.data)), ([], b""), lines.trace())


class AheadReceiver(Lines):
    """Answers every DIR at once: DIR2 0, and for a file asked about a second time the answer
    the test chose; notes each CREATE and CREATENEW as (command, name)."""

    def __init__(self, test, peer, paths, second):
        super().__init__(test, peer)
        self.remote = {sh.remote_path(p): n for n, p in paths.items()}
        self.second = second
        self.asked, self.creates = [], []

    def _take(self, event):
        super()._take(event)
        while self.lines:
            line = self.lines.pop(0)
            if line.startswith(b"DIR "):
                name = self.remote[line[4:]]
                again = name in self.asked
                self.asked.append(name)
                self.send(self.second if again else vokpeer.dir2_line(0))
            elif line.startswith((b"CREATE ", b"CREATENEW ")):
                create = vokpeer.parse_file_line(line)
                self.creates.append((create["command"], self.remote[create["path"]]))

    def until(self, count, what):
        self.need(lambda: len(self.creates) >= count, 10, what)


class SendingAheadRefused(voktest.VokTestCase):
    """OVERLAP with CONFIRM: a file sent ahead whose CREATENEW is refused, and one refused
    with another file sent ahead of it in turn."""

    def test_a_refused_file_goes_again_in_its_place(self):
        vok, peer = sh.connected_sender(self, features=b"PIPELINE OVERLAP CONFIRM")
        cases = [  # when b.bin is refused, the answer to its second DIR
            ("while ahead", EXISTING), ("with c.bin ahead of it", vokpeer.dir2_line(0)),
        ]
        for number, (when, second) in enumerate(cases):
            with self.subTest(when=when, second=second):
                top, paths = drop_folder(self, {n: 4096 for n in ("a.bin", "b.bin", "c.bin", "d.bin")}, number)
                receiver = AheadReceiver(self, peer, paths, second)
                done = vokpeer.create2_line(0), vokpeer.close_line(0)
                vok.queue(top)
                receiver.until(2, "b.bin ahead of a.bin's CLOSE")
                receiver.bytes(2 * 4096)
                if when == "while ahead":
                    # a.bin ends, b.bin after it is refused: nothing goes ahead of a refused file.
                    receiver.send(*done, vokpeer.create2_line(32))
                    receiver.await_vok(vok.prompt_visible, 10, "no existing-file prompt for b.bin")
                    self.assertEqual(len(receiver.creates), 2, receiver.trace())
                    vok.choose(2)
                    receiver.until(4, "b.bin again, c.bin ahead of its CLOSE")
                    receiver.bytes(2 * 4096)
                    receiver.send(*done)
                    receiver.until(5, "d.bin ahead of c.bin's CLOSE")
                    receiver.bytes(4096)
                    receiver.send(*done, *done)
                    order = ["a.bin", "b.bin", "b.bin", "c.bin", "d.bin"]
                else:
                    receiver.send(*done)
                    receiver.until(3, "c.bin ahead of b.bin's CLOSE")
                    receiver.bytes(4096)
                    # b.bin is refused, c.bin behind it arrives: b.bin is asked about again
                    # once c.bin has had its replies (which would otherwise be taken for the
                    # new CREATE's), and goes before c.bin is reported.
                    receiver.send(vokpeer.create2_line(32))
                    receiver.pump(lambda: False, 0.5)
                    self.assertEqual(receiver.asked.count("b.bin"), 1, receiver.trace())
                    receiver.send(*done)
                    receiver.until(4, "b.bin again")
                    receiver.bytes(4096)
                    receiver.send(*done)
                    receiver.until(5, "d.bin")
                    receiver.bytes(4096)
                    receiver.send(*done)
                    order = ["a.bin", "b.bin", "c.bin", "b.bin", "d.bin"]
                receiver.await_vok(lambda: vok.send_list == [], 10, "the SendList did not empty")
                receiver.pump(lambda: False, 0.3)
                self.assertEqual([name for _, name in receiver.creates], order, receiver.trace())
                # Only the CREATE after the second DIR is an ordinary one.
                again = [i for i, (_, name) in enumerate(receiver.creates) if name == "b.bin"][1]
                self.assertEqual([command for command, _ in receiver.creates],
                                 ["CREATE" if i in (0, again) else "CREATENEW" for i in range(5)])
                self.assertEqual(receiver.asked.count("b.bin"), 2, receiver.trace())
                self.assertEqual(bytes(receiver.data), b"")
                completed = [line for line in vok.log_lines() if line.startswith(("Transmission completed. ", "Error"))]
                self.assertEqual(completed[-4:], ["Transmission completed. " + voktest.win_path(paths[n])
                                                  for n in sorted(paths)])


if __name__ == "__main__":
    voktest.main()
