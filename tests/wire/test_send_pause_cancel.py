"""Pausing VOK's sender and cancelling the file it sends, against a scripted receiver built to
the protocol alone: the file being sent completes and the next waits, also across a new
connection, until resumed; a cancel is the protocol's own abort (ABORT AT the bytes handed
over, then ABORT DONE), the entry leaves the list with one log line, and a later send of
the same file resumes what the receiver kept. With OVERLAP, a pause names the file sent ahead,
which goes on to its end as well."""

import os
import re

import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest
from test_overlap import OverlapReceiver

CMD_PAUSE_SENDING = 40021
CMD_CANCEL_FILE = 40022

# Every line a sender built to the protocol may send.
# The protocol's lines, and the one capability line before HELLO that a peer knowing no
# extension ignores.
PROTOCOL_WORDS = (b"LARGEFILE", b"BASETIME ", b"HELLO ", b"DIR ", b"MKDIR ", b"CREATE ", b"RESUME ",
                  b"VERIFY ", b"VERIFYSTOP", b"ABORT AT ", b"ECHO ", b"FEATURES ")


def take_whole(test, peer, path):
    sh.expect_dir(test, peer, path)
    sh.receive_whole(test, peer, path)


class PauseTest(voktest.VokTestCase):
    def test_the_file_finishes_and_the_next_waits_until_resumed(self):
        vok, peer = sh.connected_sender(self)
        first = os.path.join(self.folder("src"), "first.bin")
        second = os.path.join(self.folder("src"), "second.bin")
        relh.write(first, sh.pattern(300000))
        relh.write(second, sh.pattern(20, 2))
        vok.queue(first)
        vok.queue(second)
        sh.expect_dir(self, peer, first)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        vok.shortcut("P")  # Ctrl+P through the accelerator table
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(300000), sh.pattern(300000))
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(first))
        vok.wait_for(lambda: vok.sending_line == "Paused. Resume with Ctrl+P.", 5, "the pause is not shown")
        self.assertEqual(peer.read_lines_for(1.0), [])
        self.assertEqual(vok.send_list, [voktest.win_path(second)])

        # The pause is the user's: a new connection does not end it.
        peer.close()
        voktest.wait_until(lambda: not vok.visible("disconnect_button"), 20, message="VOK did not return to idle")
        peer = sh.connect_receiver(self, vok)
        self.assertEqual(peer.read_lines_for(1.0), [])
        self.assertEqual(vok.sending_line, "Paused. Resume with Ctrl+P.")

        vok.command(CMD_PAUSE_SENDING)
        take_whole(self, peer, second)
        vok.wait_for(lambda: vok.send_list == [], 5)
        self.assertEqual(vok.sending_line, "")


class PauseWithAFileAheadTest(voktest.VokTestCase):
    def test_the_pause_names_the_file_sent_ahead_and_waits_for_it(self):
        """OVERLAP: b.bin went ahead of a.bin's CLOSE; paused then, the sender finishes both and
        says so at once: it pauses after b.bin."""
        vok, peer = sh.connected_sender(self, features=b"PIPELINE TOTALS OVERLAP CONFIRM")
        top = self.folder("src", "Drop")
        paths = [os.path.join(top, name) for name in ("a.bin", "b.bin", "c.bin")]
        for seed, path in enumerate(paths):
            relh.write(path, sh.pattern(4096, seed))
        receiver = OverlapReceiver(self, peer, {sh.remote_path(p): p for p in paths}, {})
        vok.queue(top)
        receiver.need(lambda: len(receiver.creates) == 2, 10, "b.bin ahead of a.bin's CLOSE")
        vok.command(CMD_PAUSE_SENDING)
        vok.wait_for(lambda: vok.sending_line == "Pausing after b.bin...", 2, "the pause is not told at once")
        for path in paths[:2]:
            self.assertEqual(receiver.take_bytes(4096), relh.read(path))
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        receiver.send(vokpeer.create2_line(0), vokpeer.close_line(0))
        vok.wait_for(lambda: vok.sending_line == "Paused. Resume with Ctrl+P.", 10, "the pause is not shown")
        receiver.pump(lambda: False, 0.5)
        self.assertEqual((len(receiver.creates), vok.send_list), (2, [voktest.win_path(paths[2])]))


class CancelTest(voktest.VokTestCase):
    def test_cancel_is_the_protocols_abort_and_a_later_send_resumes(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "long.bin")
        after = os.path.join(self.folder("src"), "after.txt")
        data = sh.pattern(64 << 20, 7)
        relh.write(path, data)
        relh.write(after, b"after")
        vok.queue(path)
        vok.queue(after)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        peer.send_line(vokpeer.create2_line(0))
        got = peer.read_data(3 << 20)
        vok.shortcut("K")  # Ctrl+K
        line = peer.read_line()
        m = re.match(rb"ABORT AT (\d+)$", line)
        self.assertIsNotNone(m, line)
        offset = int(m.group(1))
        # Exactly the bytes VOK handed to its socket arrive, and they are the file's.
        self.assertGreaterEqual(offset, len(got))
        self.assertLess(offset, len(data))
        got += peer.read_data(offset - len(got), 20)
        self.assertEqual(got, data[:offset])
        self.assertEqual(peer.read_data_for(0.5), b"")
        where = voktest.win_path(path)
        vok.wait_for_log("Transmission cancelled. " + where)
        self.assertEqual(vok.send_list, [where, voktest.win_path(after)])
        peer.send_line(b"ABORT DONE")
        take_whole(self, peer, after)
        vok.wait_for(lambda: vok.send_list == [], 5)
        log = vok.log_lines()
        self.assertEqual(log.count("Transmission cancelled. " + where), 1)
        self.assertFalse([l for l in log if l.startswith("Error:")], log)

        # Sent again, the part the receiver kept (stamped with its BaseTime) is resumed.
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(1, sh.PEER_BASE_FILETIME, offset, 0x20))
        self.assertEqual(vokpeer.parse_verify_line(peer.read_line()), (offset, sh.remote_path(path)))
        peer.send_line(vokpeer.verify2_line(vokpeer.sha1(data[:offset])))
        self.assertEqual(peer.read_line(), b"VERIFYSTOP")
        resume = vokpeer.parse_file_line(peer.read_line())
        self.assertEqual((resume["command"], resume["offset"]), ("RESUME", offset))
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(len(data) - offset, 30), data[offset:])
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed. " + where)
        self.assertIn("Transmission resumed. " + where, vok.log_lines())
        unknown = [l for l in peer.vok_lines if not l.startswith(PROTOCOL_WORDS)]
        self.assertEqual(unknown, [])

    def test_cancel_waits_for_the_awaited_reply(self):
        """Cancelled while DIR2 or CREATE2 is awaited, VOK takes the reply first: after DIR2 the
        file is given up with no line, after CREATE2 0 it is aborted at its first byte, and a
        refused CREATE stays the error it is."""
        vok, peer = sh.connected_sender(self)
        cases = [  # reply that is awaited, what VOK sends after it, the log line for the file
            ([vokpeer.dir2_line(0)], [], "Transmission cancelled. "),
            ([vokpeer.dir2_line(0), vokpeer.create2_line(0)], [b"ABORT AT 0"], "Transmission cancelled. "),
            ([vokpeer.dir2_line(0), vokpeer.create2_line(8)], [], "Error: Unable to create. "),
        ]
        for number, (replies, sent, logged) in enumerate(cases):
            with self.subTest(replies=replies):
                path = os.path.join(self.folder("src"), "f%d.bin" % number)
                relh.write(path, sh.pattern(5000))
                vok.queue(path)
                sh.expect_dir(self, peer, path)
                for reply in replies[:-1]:
                    peer.send_line(reply)
                    self.assertTrue(peer.read_line().startswith(b"CREATE "))
                vok.command(CMD_CANCEL_FILE)
                self.assertEqual(peer.read_lines_for(0.5), [])
                peer.send_line(replies[-1])
                self.assertEqual(peer.read_lines_for(0.5), sent)
                if sent:
                    self.assertEqual(vok.send_list, [voktest.win_path(path)])
                    peer.send_line(b"ABORT DONE")
                vok.wait_for(lambda: vok.send_list == [], 5)
                vok.wait_for_log(logged + voktest.win_path(path))
                self.assertEqual(peer.read_data_for(0.2), b"")

    def test_cancel_in_japanese(self):
        vok = self.start_vok("sender", language="-JAPANESE")
        vok.set_save_to(self.folder("sender-inbox"))
        peer = sh.connect_receiver(self, vok)
        path = os.path.join(self.folder("src"), "f.bin")
        relh.write(path, sh.pattern(10))
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        vok.command(CMD_CANCEL_FILE)
        peer.send_line(vokpeer.dir2_line(0))
        vok.wait_for_log("送信を中止しました。 " + voktest.win_path(path))
        vok.command(CMD_PAUSE_SENDING)
        vok.wait_for(lambda: vok.sending_line == "一時停止中です。Ctrl+P で再開します。", 5)


if __name__ == "__main__":
    voktest.main()
