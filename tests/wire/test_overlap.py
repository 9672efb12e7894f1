"""The OVERLAP extension between two VOKs, at the wire level.

Agreed when both FEATURES lines name OVERLAP and PIPELINE. The sender may then send the next
file's CREATE, and its bytes right behind the current file's last byte, before the current
file's CLOSE. VOK holds that CREATE until the current file has ended (its CLOSE, or its ABORT
DONE, queued), so that its replies, its log and its files are those of one file after the
other; the bytes behind the current file's end are the next file's. One CREATE is held at
most: a second one behind it, or a RESUME, VERIFY or VERIFYSTOP, ends the connection. Without
the agreement a CREATE while a file arrives is what the protocol says it is.

As a sender VOK sends the next SendList entry ahead, while the current file's CLOSE is
awaited, when it is a file of 1 to 1,048,576 bytes that the receiver said it does not have
(its DIR asked ahead, of a receiver that named CONFIRM too): its CREATENEW, and its bytes
behind the current file's. One file at most goes ahead. The receiver's replies come file after file; VOK's log and SendList follow them.

The offset of an ABORT AT is the file's end: the bytes behind it are the held file's, and
without OVERLAP they end the connection. A small file that waited for its CREATE2 and was
refused still sends its bytes, which the receiver drops.

Bounded: about 90 s."""

import os
import socket
import time

import event_receiver
import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

MIB = 1048576


class OverlapReceiver(event_receiver.EventReceiver):
    """A receiver of a dropped folder from VOK that announced PIPELINE and OVERLAP. It answers
    every DIR at once with DIR2 0 and, for each file in turn, takes its bytes and holds its
    last reply until VOK has sent the next file ahead (or, for a file that may not go ahead,
    for a moment in which nothing may come). plan: remote path -> "close" (CREATE2 0, CLOSE 0),
    "abort" (CREATE2 0, ABORT REQUEST, ABORT DONE after VOK's ABORT AT), "refuse" (CREATE2 8)
    or "vanish" (the local file is deleted when its DIR comes, before the answer)."""

    def __init__(self, test, peer, files, plan):
        super().__init__(test, peer)
        self.files, self.plan = files, plan
        self.data, self.creates = bytearray(), []
        self.lines = []
        self.ahead = []  # remote paths whose CREATE came before the previous file's last reply

    def _take(self, event):
        kind, value = event
        self.events.append((kind, value if kind != "data" else len(value)))
        if kind == "data":
            self.data += value
            return
        self.lines.append(value)
        if value.startswith(b"DIR "):
            if self.plan.get(value[4:]) == "vanish":
                os.remove(self.files[value[4:]])
            self.send(vokpeer.dir2_line(0))
        elif value.startswith((b"CREATE ", b"CREATENEW ")):
            self.creates.append(vokpeer.parse_file_line(value))

    def take_bytes(self, size):
        self.need(lambda: len(self.data) >= size, 20, "%d bytes" % size)
        got = bytes(self.data[:size])
        del self.data[:size]
        return got

    def abort_lines(self):
        return [line for line in self.lines if line.startswith(b"ABORT AT ")]

    def run(self, order):
        """Takes the files in this order (remote paths); returns what each received."""
        received = {}
        for index, path in enumerate(order):
            self.need(lambda: len(self.creates) > index, 10, "the CREATE of %r" % path)
            create = self.creates[index]
            self.test.assertEqual(create["path"], path, self.trace())
            size = create["size"]
            with_create = 1 <= size <= MIB
            action = self.plan.get(path, "close")
            if action == "refuse":
                self.send(vokpeer.create2_line(8))
                if with_create:
                    self.take_bytes(size)
                continue
            if not with_create:
                self.send(vokpeer.create2_line(0))
            received[path] = self.take_bytes(size)
            following = order[index + 1] if index + 1 < len(order) else None
            if following is not None and 1 <= len(relh.read(self.files[following])) <= MIB:
                self.need(lambda: len(self.creates) > index + 1, 5, "the CREATE of %r ahead" % following)
                self.ahead.append(following)
            # Never more than one file ahead, and none that may not go ahead.
            self.pump(lambda: False, 0.3)
            self.test.assertLessEqual(len(self.creates), index + 2, self.trace())
            if following is not None and following not in self.ahead:
                self.test.assertEqual(len(self.creates), index + 1, self.trace())
            replies = [vokpeer.create2_line(0)] if with_create else []
            if action == "abort":
                aborts = self.abort_lines()
                self.send(*replies, b"ABORT REQUEST")
                self.need(lambda: len(self.abort_lines()) > len(aborts), 10, "ABORT AT")
                # Every byte of the file went to the socket before the next file's.
                self.test.assertEqual(self.abort_lines(), aborts + [b"ABORT AT %d" % size])
                self.send(b"ABORT DONE")
            else:
                self.send(*replies, vokpeer.close_line(0))
        self.pump(lambda: False, 0.5)
        self.test.assertEqual((len(self.creates), bytes(self.data)), (len(order), b""),
                              "VOK sent more than the transfer:" + self.trace())
        return received


def outcome_lines(vok):
    return [line for line in vok.log_lines()
            if line.startswith(("Transmission completed. ", "Error: Transmission aborted. ", "Error: Unable to create. "))
            or line.endswith(" was not found.")]


class SendingAhead(voktest.VokTestCase):
    SIZES = {"a.bin": 4096, "b.bin": MIB, "c.bin": 3 * MIB, "d.bin": 4096, "e.bin": MIB + 1,
             "f.bin": 1, "g.bin": 4096, "h.bin": 5000}

    def send_folder(self, plan):
        vok, peer = sh.connected_sender(self, features=b"PIPELINE TOTALS OVERLAP CONFIRM")
        top = self.folder("src", "Drop")
        paths = {}
        for seed, (name, size) in enumerate(sorted(self.SIZES.items())):
            paths[name] = os.path.join(top, name)
            relh.write(paths[name], sh.pattern(size, seed + 7))
        remote = {name: sh.remote_path(p) for name, p in paths.items()}
        files = {remote[name]: p for name, p in paths.items()}
        receiver = OverlapReceiver(self, peer, files, {remote[name]: action for name, action in plan.items()})
        vok.queue(top)
        names = sorted(paths)
        received = receiver.run([remote[name] for name in names if plan.get(name) != "vanish"])
        for name in names:
            if plan.get(name, "close") == "close":
                self.assertEqual(received[remote[name]], relh.read(paths[name]), name)
        texts = {"close": "Transmission completed. %s", "abort": "Error: Transmission aborted. %s",
                 "refuse": "Error: Unable to create. %s", "vanish": "Error: %s was not found."}
        expected = [texts[plan.get(name, "close")] % voktest.win_path(paths[name]) for name in names]
        vok.wait_for(lambda: len(outcome_lines(vok)) == len(expected), 10, "not every file ended")
        self.assertEqual(outcome_lines(vok), expected)
        vok.wait_for(lambda: vok.send_list == [], 10, "the SendList did not empty")
        # The files that could go ahead did: each small file behind another (the receiver
        # refuses a file at once, without waiting to see whether the next one went ahead; a
        # file that vanished is found missing in its turn, and the one behind it follows then).
        ahead = [name for previous, name in zip(names, names[1:])
                 if 1 <= self.SIZES[name] <= MIB and plan.get(previous) not in ("refuse", "vanish")
                 and plan.get(name) != "vanish"]
        self.assertEqual(receiver.ahead, [remote[name] for name in ahead])
        # A file sent ahead went on an answer given ahead: with CREATENEW, for the receiver to
        # confirm.
        commands = {create["path"]: create["command"] for create in receiver.creates}
        self.assertTrue(all(commands[path] == "CREATENEW" for path in receiver.ahead), receiver.trace())
        return vok, peer

    def test_the_next_small_file_goes_while_the_current_files_close_is_awaited(self):
        self.send_folder({})

    def test_an_abort_or_a_refusal_around_a_file_sent_ahead(self):
        # a.bin is aborted with b.bin (1 MiB) ahead, d.bin with nothing ahead (e.bin may not
        # go), g.bin with h.bin ahead; f.bin, sent ahead of e.bin's CLOSE, is refused.
        self.send_folder({"a.bin": "abort", "d.bin": "abort", "f.bin": "refuse", "g.bin": "abort"})

    def test_a_file_gone_before_it_could_go_ahead_is_reported_in_its_turn(self):
        # d.bin, asked about while c.bin's bytes go, is deleted before its answer comes.
        self.send_folder({"d.bin": "vanish"})


    def send_three(self, size):
        """A dropped folder of a.bin, b.bin and c.bin of that size, sent until b.bin has gone
        ahead of a.bin's CLOSE; returns VOK, the peer, the receiver and the files' paths."""
        vok, peer = sh.connected_sender(self, features=b"PIPELINE TOTALS OVERLAP CONFIRM")
        top = self.folder("src", "Drop")
        paths = [os.path.join(top, name) for name in ("a.bin", "b.bin", "c.bin")]
        for seed, path in enumerate(paths):
            relh.write(path, sh.pattern(size, seed))
        receiver = OverlapReceiver(self, peer, {sh.remote_path(p): p for p in paths}, {})
        vok.queue(top)
        receiver.need(lambda: len(receiver.creates) == 2, 10, "b.bin ahead of a.bin's CLOSE")
        return vok, peer, receiver, paths

    def test_clearing_the_list_with_a_file_ahead_lets_both_files_end(self):
        vok, peer, receiver, paths = self.send_three(4096)
        vok.clear_send_list()
        for path in paths[:2]:
            self.assertEqual(receiver.take_bytes(4096), relh.read(path))
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        vok.wait_for(lambda: len(outcome_lines(vok)) == 2, 10, "a.bin and b.bin did not end")
        self.assertEqual(outcome_lines(vok), ["Transmission completed. " + voktest.win_path(p) for p in paths[:2]])
        # Nothing more goes, and a new drop goes as usual.
        receiver.pump(lambda: False, 0.5)
        self.assertEqual((len(receiver.creates), vok.send_list), (2, []))
        vok.queue(paths[2])
        receiver.need(lambda: len(receiver.creates) == 3, 10, "the CREATE of c.bin")
        self.assertEqual(receiver.take_bytes(4096), relh.read(paths[2]))
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        vok.wait_for(lambda: vok.send_list == [], 10, "c.bin stayed queued")
        self.assertEqual(outcome_lines(vok)[-1], "Transmission completed. " + voktest.win_path(paths[2]))


    def test_a_connection_lost_with_a_file_ahead_keeps_both_entries(self):
        vok, peer, receiver, paths = self.send_three(MIB)
        receiver.take_bytes(2 * MIB)
        peer.close()
        relh.wait_idle(vok)
        self.assertEqual(vok.send_list, [voktest.win_path(p) for p in paths])
        # The file under way was a.bin, every byte of which had left.
        lost = [line for line in vok.log_lines() if line.startswith("Connection lost: ")]
        self.assertTrue(lost[-1].endswith(" Handed 100%% of %s to the connection." % voktest.win_path(paths[0])), lost)
        self.assertNotIn("Transmission completed.", vok.log())


def loopback_holds(receive_buffer):
    """How many bytes a sending socket takes while its peer, with that receive buffer, reads
    nothing: what the kernel holds on the way."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        reader = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        reader.connect(listener.getsockname())
        writer = listener.accept()[0]
        writer.setblocking(False)
        held = 0
        try:
            while True:
                held += writer.send(b"\0" * 65536)
        except BlockingIOError:
            pass
        writer.close()
        reader.close()
        return held


class LateReader(event_receiver.EventReceiver):
    """Answers every DIR with DIR2 0 at once and each CREATE (or CREATENEW) as the test says,
    and reads no byte of the data channel until asked to."""

    def __init__(self, test, peer, names):
        super().__init__(test, peer)
        self.names = names  # remote path -> name
        self.creates = []  # (command, name)

    def _take(self, event):
        kind, value = event
        self.events.append((kind, value))
        if value.startswith(b"DIR "):
            self.send(vokpeer.dir2_line(0))
        elif value.startswith((b"CREATE ", b"CREATENEW ")):
            create = vokpeer.parse_file_line(value)
            self.creates.append((create["command"], self.names[create["path"]]))

    def next_line(self, timeout):
        """The next line from VOK, without reading the data channel."""
        try:
            return "line", self.peer.read_line(timeout)
        except vokpeer.PeerTimeout:
            return None

    def until_create(self, count, what):
        deadline = time.monotonic() + 10
        while len(self.creates) < count:
            event = self.next_line(max(0.0, deadline - time.monotonic()))
            if event is None:
                raise AssertionError("%s did not come:%s" % (what, self.trace()))
            self._take(("vok", event[1]))


class SendingBehindWaitingBytes(voktest.VokTestCase):
    def test_a_small_file_that_waited_for_its_refused_create_still_sends_its_bytes(self):
        # The receiver drops a small file's size after any failed CREATE of it. This one reads
        # nothing until the end: a.bin fills what the kernel holds on the way, so that c.bin,
        # sent ahead of b.bin's CLOSE and refused once it is the current file, still has bytes
        # in VOK's send buffer when d.bin's turn comes. d.bin cannot go with its CREATE then:
        # it waits for CREATE2 and, refused, still sends its size in bytes, or e.bin's would be
        # taken for them.
        vok = self.start_vok("sender")
        vok.set_save_to(self.folder("sender-inbox"))
        vok.wait_for_connection()
        peer = self.peer()
        peer.connect_command()
        peer.wait_for_bytes()
        data = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        data.connect(("127.0.0.1", vokpeer.DATA_PORT))
        peer.data = peer._track(data)
        peer.handshake(base_time=sh.PEER_BASE_TIME, features=b"PIPELINE OVERLAP CONFIRM")
        vok.wait_connected()
        top = self.folder("src", "Waiting")
        sizes = {"a.bin": max(loopback_holds(4096) - MIB // 2, MIB + 1), "b.bin": 4096, "c.bin": MIB,
                 "d.bin": 5000, "e.bin": 3000}
        paths = {}
        for seed, (name, size) in enumerate(sorted(sizes.items())):
            paths[name] = os.path.join(top, name)
            relh.write(paths[name], sh.pattern(size, seed + 21))
        receiver = LateReader(self, peer, {sh.remote_path(p): n for n, p in paths.items()})
        vok.queue(top)
        receiver.until_create(1, "a.bin's CREATE")
        # Completed once its last byte is with the socket.
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        receiver.until_create(3, "c.bin ahead of b.bin's CLOSE")
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0), vokpeer.create2_line(8))
        receiver.until_create(4, "d.bin's CREATE")
        receiver.send(vokpeer.create2_line(8))
        # Only now is anything read: every byte up to d.bin's (e.bin's CREATE may wait until
        # they are with the system, which under Wine 10 takes fewer of them), then e.bin whole.
        before = sum(sizes.values()) - sizes["e.bin"]
        peer.read_data(before, 30)
        receiver.until_create(5, "e.bin's CREATE")
        receiver.send(vokpeer.create2_line(0))
        self.assertEqual([name for _, name in receiver.creates], sorted(sizes), receiver.trace())
        self.assertEqual(peer.read_data(sizes["e.bin"], 30), relh.read(paths["e.bin"]))
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(paths["e.bin"]))
        self.assertEqual(peer.read_data_for(0.5), b"")
        self.assertEqual([line for line in vok.log_lines() if line.startswith("Error: Unable to create. ")],
                         ["Error: Unable to create. " + voktest.win_path(paths[n]) for n in ("c.bin", "d.bin")])


class ReceivingOverlapped(voktest.VokTestCase):
    def test_the_next_create_waits_for_the_current_files_end(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE TOTALS OVERLAP")
        self.assertIn(b"OVERLAP", peer.vok_features)
        cases = [  # the current file's size (read by the window thread or by the worker), the next's
            (300000, 4096), (6 * MIB, MIB), (5000, 1),
        ]
        for number, (size, next_size) in enumerate(cases):
            with self.subTest(size=size, next_size=next_size):
                current, following = "a%d.bin" % number, "b%d.bin" % number
                data, next_data = sh.pattern(size, number), sh.pattern(next_size, 50 + number)
                rh.create(peer, size, b"\\" + current.encode())
                if size > MIB:
                    # A file larger than PIPELINE takes with its CREATE waits for CREATE2.
                    self.assertEqual(peer.read_line(), b"CREATE2 0")
                cut = size // 3
                peer.send_data(data[:cut])
                rh.create(peer, next_size, b"\\" + following.encode())
                peer.send_data(data[cut:] + next_data)
                replies = [peer.read_line() for _ in range(3 if size > MIB else 4)]
                expected = [b"CLOSE 0", b"CREATE2 0", b"CLOSE 0"]
                self.assertEqual(replies, expected if size > MIB else [b"CREATE2 0"] + expected)
                self.assertEqual(relh.read(os.path.join(inbox, current)), data)
                self.assertEqual(relh.read(os.path.join(inbox, following)), next_data)
                completed = [line for line in vok.log_lines() if line.startswith("Reception completed. ")]
                self.assertEqual(completed[-2:], ["Reception completed. " + voktest.win_path(os.path.join(inbox, name))
                                                  for name in (current, following)])
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)

    def test_the_bytes_behind_an_abort_offset_are_the_held_files(self):
        # The sender aborts the current file at an offset below its size, sends the next
        # file's CREATE and then the current file's bytes up to that offset with the next
        # file's right behind them: the file ends at the offset, its bytes there, and the next
        # file gets the rest.
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE OVERLAP CONFIRM")
        cases = [  # the current file's size, the bytes sent before ABORT AT, its offset, the next file's size
            (100000, 10000, 50000, 4096),     # written by the window thread
            (6 * MIB, MIB, 3 * MIB, MIB),     # by the receiving worker
            (300000, 0, 0, 5000),             # aborted before any byte
        ]
        for number, (size, before, offset, next_size) in enumerate(cases):
            with self.subTest(size=size, offset=offset):
                current, following = "a%d.bin" % number, "b%d.bin" % number
                data, next_data = sh.pattern(size, number), sh.pattern(next_size, 60 + number)
                rh.create(peer, size, b"\\" + current.encode())
                lines = []
                if size > MIB:
                    self.assertEqual(peer.read_line(), b"CREATE2 0")
                peer.send_data(data[:before])
                peer.send_line(vokpeer.abort_at_line(offset))
                rh.create(peer, next_size, b"\\" + following.encode())
                # Once the DIR behind them is answered, the abort and the held CREATE are known.
                peer.send_line(vokpeer.dir_line(b"", b"nothing.here"))
                lines += peer.read_lines_until(b"DIR2 ")
                peer.send_data(data[before:offset] + next_data)
                lines += peer.read_lines_until(b"CLOSE ")
                expected = [b"DIR2 0", b"ABORT DONE", b"CREATE2 0", b"CLOSE 0"]
                if size <= MIB:
                    expected.insert(0, b"CREATE2 0")
                self.assertEqual([l for l in lines if l != b"CREATE2 0"], [l for l in expected if l != b"CREATE2 0"])
                self.assertEqual(lines.count(b"CREATE2 0"), expected.count(b"CREATE2 0"), lines)
                self.assertLess(lines.index(b"ABORT DONE"), lines.index(b"CLOSE 0"))
                self.assertEqual(relh.read(os.path.join(inbox, current)), data[:offset])
                self.assertEqual(relh.read(os.path.join(inbox, following)), next_data)
                vok.wait_for_log("Error: Reception aborted. " + voktest.win_path(os.path.join(inbox, current)))
                vok.wait_for_log("Reception completed. " + voktest.win_path(os.path.join(inbox, following)))
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)

    def test_bytes_dropped_after_a_failed_write_stop_at_the_abort_offset(self):
        # The file being received cannot be written (its volume is full): its bytes are dropped
        # up to the offset of the sender's ABORT AT, and those behind it are the held file's.
        volume = rh.SmallVolume(self.folder("volume"), 2 * MIB)
        self.addCleanup(volume.close)
        vok = self.start_vok("receiver")
        rh.set_save_to_drive(vok, volume.drive)
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake(features=b"PIPELINE OVERLAP CONFIRM")
        vok.wait_connected()
        rh.create(peer, MIB + 1, b"\\filling.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        other = os.path.join(volume.folder, "other")
        relh.fill_volume(other)
        peer.send_data(b"a" * 300000)
        self.assertEqual(peer.read_line(), b"ABORT REQUEST")
        os.remove(other)
        next_data = sh.pattern(4096, 77)
        peer.send_line(vokpeer.abort_at_line(500000))
        rh.create(peer, len(next_data), b"\\next.bin")
        peer.send_line(vokpeer.dir_line(b"", b"nothing.here"))
        self.assertEqual(peer.read_lines_until(b"DIR2 "), [b"DIR2 0"])
        peer.send_data(b"b" * 200000 + next_data)
        self.assertEqual(peer.read_lines_until(b"CLOSE "), [b"ABORT DONE", b"CREATE2 0", b"CLOSE 0"])
        self.assertEqual(relh.read(os.path.join(volume.folder, "next.bin")), next_data)
        vok.wait_for_log("Error: Reception aborted. R:\\filling.bin")

    def test_bytes_behind_an_abort_offset_without_overlap_end_the_connection(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"PIPELINE")
        rh.create(peer, 100000, b"\\a.bin")
        peer.send_data(b"x" * 1000)
        peer.send_line(vokpeer.abort_at_line(5000))
        peer.send_line(vokpeer.dir_line(b"", b"nothing.here"))
        peer.read_lines_until(b"DIR2 ")
        peer.send_data(b"y" * 6000)
        self.assertTrue(peer.wait_closed(10), "the connection stayed")
        self.assertEqual(relh.read(os.path.join(inbox, "a.bin")), b"x" * 1000 + b"y" * 4000)

    def test_without_pipeline_a_create_while_a_file_arrives_is_not_held(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"OVERLAP")
        rh.create(peer, 1000, b"\\a.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(b"x" * 10)
        rh.ask_dir(peer, b"\\nothing.here")  # the bytes have arrived
        rh.create(peer, 5, b"\\b.bin")
        self.assertEqual(peer.read_line(5), b"CREATE2 0")
        peer.send_data(b"abcde")
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        self.assertEqual(relh.read(os.path.join(inbox, "b.bin")), b"abcde")

    def test_what_would_end_the_file_being_received_behind_a_held_create_ends_the_connection(self):
        vok = self.start_vok("receiver")
        inbox = self.folder("inbox")
        behind = [  # what follows the held CREATE
            b"CREATE 20 01D00000 00000001 01D00000 00000002 01D00000 00000003 5 \\c.bin",
            b"RESUME 20 01D00000 00000001 01D00000 00000002 01D00000 00000003 1000 2 \\a.bin",
            b"VERIFY 2 \\a.bin",
            b"VERIFYSTOP",
        ]
        for line in behind:
            with self.subTest(line=line):
                vok, peer, _ = rh.connected_receiver(self, vok=vok, inbox=inbox, features=b"PIPELINE OVERLAP")
                rh.create(peer, 1000, b"\\a.bin")
                peer.send_data(b"x" * 10)
                rh.create(peer, 5, b"\\b.bin")
                peer.send_line(line)
                self.assertTrue(peer.wait_closed(10), "the connection stayed after %r" % line)
                self.assertFalse(os.path.exists(os.path.join(inbox, "b.bin")))
                voktest.wait_until(lambda: not vok.visible("disconnect_button"), 10,
                                   message="VOK did not return to idle")


if __name__ == "__main__":
    voktest.main()
