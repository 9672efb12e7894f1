"""Faults in the middle of a transfer: the connection closed or reset by the peer in every
state of the sender, the sending VOK killed while the receiver writes, the receiving volume
full, the receiving file held open by another program, the file being sent shrinking
or deleted, and a quit in the middle of a file. Each time the exact log lines, the return to
idle, the SendList, the partial file kept for resuming, and a byte-identical file after
reconnecting.

Bounded: about 90 s on this machine; every wait has its own timeout."""

import os
import re
import socket
import struct
import time

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

MIB = 1 << 20


def cut(peer, how):
    """Ends the scripted peer's connection: "closed" with FIN, "reset" with RST (as when a
    peer's machine drops the connection)."""
    if how == "reset":
        for sock in (peer.command, peer.data):
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    peer.close()


def log_since(vok, count):
    return vok.log_lines()[count:]


# Windows tells a reset from an orderly close; Wine 8 reports a reset as a close. A peer that
# closes while bytes that VOK sent wait unread in its socket resets the connection (its system
# does so on Windows as on Linux): Wine 10 then reports the reset, as Windows does.
REASONS = {"closed": ("the peer closed it",), "reset": ("it was reset", "the peer closed it"),
           "closed unread": ("the peer closed it", "it was reset")}

# The states in which the scripted receiver holds file bytes that it has not read.
PEER_LEAVES_BYTES_UNREAD = ("SendingData", "AwaitAbortDone")


def loss_reason(test, line, how):
    """The line's reason, which must be one of those the cut may give."""
    match = re.match(r"Connection lost: (.*?)\.( |$)", line)
    test.assertIsNotNone(match, line)
    test.assertIn(match.group(1), REASONS[how], line)
    return match.group(1)


def loss_lines(lines):
    return [line for line in lines if line.startswith("Connection lost: ")]


def percent(done, size):
    return min(100, done // max(1, size // 100))


class SenderCutOff(voktest.VokTestCase):
    """VOK sends to a scripted receiver that holds it in one state and then goes away."""

    # state -> (file size, how many "Transmission aborted." lines the cut must log)
    STATES = sh.HELD_STATES

    def test_cut_in_every_state(self):
        vok, peer = sh.connected_sender(self)
        files = {}
        for state, (size, _) in self.STATES.items():
            files[state] = os.path.join(self.folder("out", state), "f.bin")
            relh.write(files[state], os.urandom(min(size, MIB)) * max(1, size // MIB))
        for state, (size, aborted) in self.STATES.items():
            for how in ("closed", "reset"):
                with self.subTest(state=state, cut=how):
                    if peer.command is None:  # a case before failed half-way
                        peer = sh.reconnect_receiver(self, vok)
                    local = files[state]
                    path = voktest.win_path(local)
                    before = len(vok.log_lines())
                    vok.queue(local)
                    sh.hold_sender(self, vok, peer, local, state)
                    cut(peer, how)
                    relh.wait_idle(vok, 20)
                    lines = log_since(vok, before)
                    self.assertEqual(lines.count("Error: Transmission aborted. " + path), aborted, lines)
                    self.assert_loss_line(lines, state, how, path, size)
                    self.assertEqual(lines[-1], voktest.SEPARATOR)
                    self.assertEqual(lines.count(voktest.SEPARATOR), 1, lines)
                    self.assertEqual(vok.send_list, [path])
                    self.assertFalse(vok.prompt_visible())
                    # After reconnecting the entry is taken again and arrives whole.
                    peer = sh.connect_receiver(self, vok)
                    sh.expect_dir(self, peer, local)
                    sh.receive_whole(self, peer, local, timeout=60)
                    vok.wait_for_log("Transmission completed. " + path)
                    vok.wait_for(lambda: vok.send_list == [], 10)

    def assert_loss_line(self, lines, state, how, path, size):
        """One line says why the connection was lost, how far the file got (while its bytes
        were on their way) and what goes on next time: the file, still queued."""
        losses = loss_lines(lines)
        self.assertEqual(len(losses), 1, lines)
        if how == "closed" and state in PEER_LEAVES_BYTES_UNREAD:
            how = "closed unread"
        expected = "Connection lost: %s. 1 entry is still queued and goes on after the next connection." % (
            loss_reason(self, losses[0], how))
        if state not in ("AwaitCreateReply", "SendingData", "AwaitClose", "AwaitAbortDone"):
            self.assertEqual(losses[0], expected)
            return
        self.assertRegex(losses[0], r"^%s Handed \d+%% of %s to the connection\.$" % (re.escape(expected), re.escape(path)))
        shown = int(re.search(r" Handed (\d+)% of ", losses[0]).group(1))
        if state == "AwaitCreateReply":
            self.assertEqual(shown, 0)
        elif state == "AwaitClose":
            self.assertEqual(shown, 100)
        else:
            self.assertTrue(percent(MIB, size) <= shown < 100, losses[0])


class ReceiverCutOff(voktest.VokTestCase):
    """A scripted sender leaves VOK's receiving side in one state and goes away; the partial
    file keeps VOK's BaseTime and a new sender completes it byte for byte."""

    SIZE = 2 * MIB
    # state -> how many "Reception aborted." lines the cut must log
    STATES = rh.HELD_STATES

    def test_cut_in_every_state(self):
        vok, peer, inbox = rh.connected_receiver(self)
        for state, aborted in self.STATES.items():
            for how in ("closed", "reset"):
                with self.subTest(state=state, cut=how):
                    if peer.command is None:  # a case before failed half-way
                        relh.wait_idle(vok, 20)
                        peer = rh.reconnect(self, vok, inbox)
                    name = ("%s-%s.bin" % (state, how)).replace(" ", "_")
                    target = os.path.join(inbox, name)
                    data = os.urandom(self.SIZE)
                    base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
                    before = len(vok.log_lines())
                    sent = rh.hold_receiver(self, peer, inbox, b"\\" + name.encode(), data, state)
                    cut(peer, how)
                    relh.wait_idle(vok, 20)
                    lines = log_since(vok, before)
                    self.assertEqual(lines.count("Error: Reception aborted. " + voktest.win_path(target)),
                                     aborted, lines)
                    losses = loss_lines(lines)
                    if state == "completed":
                        # Nothing was under way: only a reset is worth a line.
                        self.assertEqual(losses, losses[:1], lines)
                        if losses:
                            self.assertEqual(losses, ["Connection lost: it was reset. Nothing is queued."])
                    else:
                        self.assertEqual(len(losses), 1, lines)
                        expected = "Connection lost: %s. Nothing is queued. Received %d%% of %s." % (
                            loss_reason(self, losses[0], how), percent(sent, self.SIZE), voktest.win_path(target))
                        self.assertEqual(losses, [expected], lines)
                    self.assertEqual(lines[-1], voktest.SEPARATOR)
                    self.assertEqual(relh.read(target), data[:sent])
                    if state != "completed":
                        self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)

                    peer = rh.reconnect(self, vok, inbox)
                    digit, write_time, size, _ = rh.ask_dir(peer, b"\\" + name.encode())
                    self.assertEqual((digit, size), (1, sent))
                    if state == "completed":
                        self.assertEqual(write_time, rh.WRITE)
                        continue
                    self.assertEqual(write_time, base_time)
                    if sent > 1024:
                        peer.send_line(vokpeer.verify_line(sent, b"", name))
                        self.assertEqual(peer.read_line(), vokpeer.verify2_line(vokpeer.sha1(data[:sent])))
                        peer.send_line(b"VERIFYSTOP")
                        peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, len(data),
                                                           sent, b"", name))
                        self.assertEqual(peer.read_line(), b"CREATE2 0")
                        peer.send_data(data[sent:])
                        self.assertEqual(peer.read_line(), b"CLOSE 0")
                    else:
                        rh.send_file(self, peer, b"\\" + name.encode(), data)
                    self.assertEqual(relh.read(target), data)


class SendingFileChanges(voktest.VokTestCase):
    def test_file_shrinking_while_sent_is_aborted_at_the_bytes_handed_over(self):
        vok, peer = sh.connected_sender(self)
        local = os.path.join(self.folder("out"), "shrinks.bin")
        data = os.urandom(3 * MIB)
        relh.write(local, data)
        path = voktest.win_path(local)
        vok.queue(local)
        sh.expect_dir(self, peer, local)
        peer.send_line(vokpeer.dir2_line(0))
        self.assertEqual(vokpeer.parse_file_line(peer.read_line())["size"], len(data))
        kept = MIB + 123
        os.truncate(local, kept)
        peer.send_line(vokpeer.create2_line(0))
        line = peer.read_lines_until(b"ABORT AT ", 20)[-1]
        offset = int(line[len(b"ABORT AT "):])
        self.assertLessEqual(offset, kept)
        self.assertEqual(peer.read_data(offset), data[:offset])
        vok.wait_for_log("Error: Unable to read. " + path)
        lines = vok.log_lines()
        self.assertEqual(lines[-2:], ["Error: Unable to read. " + path, "Error: Transmission aborted. " + path])
        peer.send_line(b"ABORT DONE")
        # The entry is finished; the connection stays and the file as it is now goes whole.
        vok.wait_for(lambda: vok.send_list == [], 10)
        self.assertTrue(vok.visible("disconnect_button"))
        vok.queue(local)
        sh.expect_dir(self, peer, local)
        sh.receive_whole(self, peer, local)
        vok.wait_for_log("Transmission completed. " + path)

    def test_file_deleted_before_it_is_opened_is_reported_and_the_next_goes_on(self):
        vok, peer = sh.connected_sender(self)
        out = self.folder("out")
        gone, after = os.path.join(out, "gone.bin"), os.path.join(out, "after.bin")
        relh.write(gone, b"g" * 5000)
        relh.write(after, b"a" * 7000)
        vok.queue(gone)
        vok.queue(after)
        sh.expect_dir(self, peer, gone)
        os.remove(gone)
        peer.send_line(vokpeer.dir2_line(0))
        vok.wait_for_log("Error: Unable to open. " + voktest.win_path(gone))
        sh.expect_dir(self, peer, after)
        sh.receive_whole(self, peer, after)
        vok.wait_for(lambda: vok.send_list == [], 10)
        # Deleted after it was dropped, while it waited in the SendList (LB_ADDSTRING does
        # not look at the file, so the entry of a file gone already stands for that).
        vok.queue(gone)
        vok.queue(after)
        sh.expect_dir(self, peer, after)
        self.assertIn("Error: %s was not found." % voktest.win_path(gone), vok.log_lines())
        sh.receive_whole(self, peer, after)


class QuitMidFile(voktest.VokTestCase):
    """Quit while a file is under way: the program ends with code 0, the partial file it was
    receiving is closed with its bytes and stamped with BaseTime, and the file it was sending
    gets its last-access time back."""

    def test_quit_while_receiving_keeps_a_stamped_partial_file(self):
        vok, peer, inbox = rh.connected_receiver(self)
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        data = os.urandom(2 * MIB)
        target = os.path.join(inbox, "quit.bin")
        rh.create(peer, len(data), b"\\quit.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:700000])
        voktest.wait_until(lambda: os.path.getsize(target) == 700000, 10, message="the bytes were not written")
        self.assertEqual(vok.stop(), 0)
        self.assertEqual(relh.read(target), data[:700000])
        self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)

    def test_quit_while_sending_restores_the_access_time(self):
        vok, peer = sh.connected_sender(self)
        local = os.path.join(self.folder("out"), "quit.bin")
        relh.write(local, os.urandom(48 * MIB))
        # Older than the last write, so that reading the file moves it (relatime).
        written = os.stat(local).st_mtime_ns
        os.utime(local, ns=(written - 400 * 86400 * 10**9, written))
        accessed = os.stat(local).st_atime_ns
        vok.queue(local)
        sh.expect_dir(self, peer, local)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        peer.send_line(vokpeer.create2_line(0))
        # The receiver takes one MiB and stops reading: VOK holds the file open, mid-way.
        peer.read_data(MIB)
        vok.wait_for(lambda: " Byte: " in vok.sending_line, 10, "no data shown as sent")
        self.assertEqual(vok.stop(), 0)
        self.assertEqual(os.stat(local).st_atime_ns // 100, accessed // 100)
        self.assertEqual(os.stat(local).st_mtime_ns, written)


class ReceiverFaults(voktest.VokTestCase):
    def base_time_of(self, vok):
        """The BaseTime a waiting VOK announces (read by a scripted peer, which then leaves)."""
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake()
        vok.wait_connected()
        peer.close()
        relh.wait_idle(vok)
        return vokpeer.filetime_from_words(*peer.vok_base_time)

    def test_sender_killed_mid_file_leaves_a_resumable_partial_file(self):
        inbox = self.folder("inbox")
        receiver = self.start_vok("receiver")
        receiver.set_save_to(inbox, use_peer_folder=False)
        base_time = self.base_time_of(receiver)
        local = os.path.join(self.folder("src"), "big.bin")
        data = os.urandom(MIB) * 300
        relh.write(local, data)
        target = os.path.join(inbox, local.lstrip("/"))

        sender = self.start_vok("sender")
        receiver.wait_for_connection()
        sender.connect()
        receiver.wait_connected()
        before = len(receiver.log_lines())
        sender.queue(local)
        deadline = time.monotonic() + 60
        while not (os.path.exists(target) and os.path.getsize(target) > 0):
            self.assertLess(time.monotonic(), deadline, "the file did not start to arrive")
            time.sleep(0.002)
        sender.kill()
        relh.wait_idle(receiver, 20)
        held = os.path.getsize(target)
        self.assertLess(held, len(data), "the whole file arrived before the kill")
        lines = log_since(receiver, before)
        self.assertEqual(lines.count("Error: Reception aborted. " + voktest.win_path(target)), 1, lines)
        self.assertEqual(lines[-1], voktest.SEPARATOR)
        self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)
        self.assertEqual(relh.read(target)[:held], data[:held])

        # A new sender offers the partial file for resuming and completes it.
        sender2 = self.start_vok("sender2")
        receiver.wait_for_connection()
        sender2.connect()
        sender2.wait_connected()
        sender2.queue(local)
        sender2.wait_for_log("Transmission completed. " + voktest.win_path(local), 120)
        if held > 1024:
            self.assertIn("Transmission resumed. " + voktest.win_path(local), sender2.log_lines())
        self.assertEqual(relh.read(target), data)

    def test_full_volume_then_resumed_by_a_real_sender(self):
        volume = rh.SmallVolume(self.folder("volume"), 4 * MIB)
        self.addCleanup(volume.close)
        receiver = self.start_vok("receiver")
        rh.set_save_to_drive(receiver, volume.drive)
        local = os.path.join(self.folder("src"), "fills.bin")
        data = os.urandom(3 * MIB)
        relh.write(local, data)
        remote = sh.remote_path(local)
        target = os.path.join(volume.folder, local.lstrip("/"))
        target_win = volume.drive + remote[1:].decode("cp1252")

        # A scripted sender starts the file; another writer fills the volume meanwhile.
        receiver.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake()
        receiver.wait_connected()
        rh.create(peer, len(data), remote)
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:MIB])
        voktest.wait_until(lambda: os.path.getsize(target) == MIB, 10)
        filler = os.path.join(volume.folder, "filler")
        relh.fill_volume(filler)
        peer.send_data(data[MIB:2 * MIB])
        self.assertEqual(peer.read_line(), b"ABORT REQUEST")
        peer.send_line(vokpeer.abort_at_line(2 * MIB))
        self.assertEqual(peer.read_line(), b"ABORT DONE")
        lines = receiver.log_lines()
        self.assertEqual(lines[-2:], ["Error: Unable to write. " + target_win, "Error: Reception aborted. " + target_win])
        held = os.path.getsize(target)
        self.assertLess(held, 2 * MIB)
        peer.close()
        relh.wait_idle(receiver)

        # Room again: a real sender resumes the partial file and it arrives whole.
        os.remove(filler)
        sender = self.start_vok("sender")
        receiver.wait_for_connection()
        sender.connect()
        sender.wait_connected()
        sender.queue(local)
        sender.wait_for_log("Transmission completed. " + voktest.win_path(local), 60)
        self.assertIn("Transmission resumed. " + voktest.win_path(local), sender.log_lines())
        self.assertEqual(relh.read(target), data)

    def test_receiving_file_held_by_another_program(self):
        inbox = self.folder("inbox")
        receiver = self.start_vok("receiver")
        receiver.set_save_to(inbox, use_peer_folder=False)
        base_time = self.base_time_of(receiver)
        src = self.folder("src")
        partial_local, whole_local = os.path.join(src, "partial.bin"), os.path.join(src, "whole.bin")
        partial_data, whole_data = os.urandom(600000), os.urandom(200000)
        relh.write(partial_local, partial_data)
        relh.write(whole_local, whole_data)
        partial_target = os.path.join(inbox, partial_local.lstrip("/"))
        whole_target = os.path.join(inbox, whole_local.lstrip("/"))
        # An interrupted earlier transfer (stamped with the receiver's BaseTime) and a complete
        # older copy, both held open by another program.
        relh.write(partial_target, partial_data[:300000])
        os.utime(partial_target, ns=(0, (base_time - vokpeer.UNIX_EPOCH_FILETIME) * 100))
        relh.write(whole_target, b"older copy")
        held = [relh.HeldFile(partial_target), relh.HeldFile(whole_target)]
        for h in held:
            self.addCleanup(h.release)

        sender = self.start_vok("sender")
        receiver.wait_for_connection()
        sender.connect()
        sender.wait_connected()
        sender.queue(partial_local)
        sender.wait_for_log("Error: Verify failed. partial.bin", 20)
        sender.queue(whole_local)
        sender.wait_for(sender.prompt_visible, 10, "no prompt for the existing file")
        sender.choose(2)
        sender.wait_for_log("Error: Unable to update. " + voktest.win_path(whole_local), 20)
        receiver.wait_for_log("Error: Unable to update. " + voktest.win_path(whole_target))
        sender.wait_for(lambda: sender.send_list == [], 10)
        self.assertEqual(relh.read(partial_target), partial_data[:300000])
        self.assertEqual(relh.read(whole_target), b"older copy")
        self.assertTrue(sender.visible("disconnect_button"))

        # Once the other program lets go, both arrive whole, the partial one resumed.
        for h in held:
            h.release()
        sender.queue(partial_local)
        sender.wait_for_log("Transmission completed. " + voktest.win_path(partial_local), 30)
        self.assertIn("Transmission resumed. " + voktest.win_path(partial_local), sender.log_lines())
        sender.queue(whole_local)
        sender.wait_for(sender.prompt_visible, 10, "no prompt for the existing file")
        sender.choose(2)
        sender.wait_for_log("Transmission completed. " + voktest.win_path(whole_local), 30)
        self.assertEqual(relh.read(partial_target), partial_data)
        self.assertEqual(relh.read(whole_target), whole_data)


if __name__ == "__main__":
    voktest.main()
