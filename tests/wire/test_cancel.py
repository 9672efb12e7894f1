"""The CANCEL extension: a sender whose user cancelled the file it sends says so right before
the file's ABORT AT, and the receiver reports the abort as the sender's choice ("The sender
cancelled <path>", no error, not failed) instead of "Error: Reception aborted.". The line
goes only to a peer that named CANCEL in its FEATURES line; a peer built to the protocol
alone sees ABORT AT and nothing else new. A CANCEL that does not name the file under way,
comes after its ABORT AT, before HELLO, or on a connection that did not agree on CANCEL
changes nothing: the abort is the error it always was, the connection stays, and the partial
file keeps VOK's BaseTime for a resume.

Bounded: about 40 s."""

import os
import re

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

CMD_CANCEL_FILE = 40022
SIZE, SENT = 5000, 2000
DATA = sh.pattern(SIZE, 3)
SUMMARY = re.compile(r"^Reception done: received (\d+) files?, .*; (\d+) resumed, (\d+) failed\.$")


class SenderTellsTheCancel(voktest.VokTestCase):
    def test_cancel_goes_before_abort_at_only_to_a_peer_that_named_it(self):
        """Ctrl+K mid-file: ABORT AT the bytes handed over, led by "CANCEL <path>" when the
        receiver named CANCEL, and by nothing else otherwise."""
        cases = [  # what the receiver names, whether CANCEL is agreed
            (None, False),
            (b"PIPELINE OVERLAP", False),
            (b"cancel CANCELX", False),
            (b"PIPELINE CANCEL", True),
        ]
        vok = self.start_vok("sender")
        vok.set_save_to(self.folder("sender-inbox"))
        for number, (features, agreed) in enumerate(cases):
            with self.subTest(features=features):
                peer = sh.connect_receiver(self, vok, features=features)
                self.assertIn(b"CANCEL", peer.vok_features)
                path = os.path.join(self.folder("src"), "long%d.bin" % number)
                relh.write(path, sh.pattern(64 << 20, number))
                vok.queue(path)
                sh.expect_dir(self, peer, path)
                peer.send_line(vokpeer.dir2_line(0))
                self.assertTrue(peer.read_line().startswith(b"CREATE "))
                peer.send_line(vokpeer.create2_line(0))
                got = peer.read_data(1 << 20)
                vok.command(CMD_CANCEL_FILE)
                lines = peer.read_lines_until(re.compile(rb"^ABORT AT \d+$"), 20)
                expected = [b"CANCEL " + sh.remote_path(path)] if agreed else []
                self.assertEqual(lines[:-1], expected)
                offset = int(lines[-1].split()[-1])
                got += peer.read_data(offset - len(got), 20)
                self.assertEqual(len(got), offset)
                peer.send_line(b"ABORT DONE")
                vok.wait_for(lambda: vok.send_list == [], 10)
                vok.wait_for_log("Transmission cancelled. " + voktest.win_path(path))
                self.assertEqual(peer.read_lines_for(0.3), [])
                peer.close()
                relh.wait_idle(vok, 20)
        self.assertEqual(relh.error_count(vok), 0)


class ReceiverHearsTheCancel(voktest.VokTestCase):
    def abort_file(self, vok, peer, inbox, path, cancel_lines=(), abort_first=False, prelude=None):
        """A file of SIZE bytes created, SENT of them sent and aborted at SENT with the lines
        given before the ABORT AT (behind it with abort_first, before the bytes); returns the
        log lines the abort added and the errors it counted."""
        log_before = len(vok.log_lines())
        errors_before = relh.error_count(vok)
        if prelude:
            prelude()
        rh.create(peer, SIZE, path)
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        if abort_first:
            peer.send_lines(vokpeer.abort_at_line(SENT), *cancel_lines)
            peer.send_data(DATA[:SENT])
        else:
            peer.send_data(DATA[:SENT])
            peer.send_lines(*cancel_lines, vokpeer.abort_at_line(SENT))
        self.assertEqual(peer.read_line(20), b"ABORT DONE")
        # The partial file is kept for a resume: its bytes, and VOK's BaseTime.
        target = os.path.join(inbox, path[1:].decode().replace("\\", os.sep))
        self.assertEqual(relh.read(target), DATA[:SENT])
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        self.assertEqual(os.stat(target).st_mtime_ns // 100 + vokpeer.UNIX_EPOCH_FILETIME, base_time)
        # The connection stays: the next line is answered.
        self.assertEqual(rh.ask_dir(peer, b"\\absent.bin"), (0, None, None, None))
        vok.wait_for(lambda: len(vok.log_lines()) > log_before, 5)
        return vok.log_lines()[log_before:], relh.error_count(vok) - errors_before

    def summary_failed(self, vok, peer):
        """TOTALS END: the receiver's summary of the files that came; returns its failed count."""
        before = len([l for l in vok.log_lines() if SUMMARY.match(l)])
        peer.send_line(b"TOTALS END")
        vok.wait_for(lambda: len([l for l in vok.log_lines() if SUMMARY.match(l)]) > before, 10, "no summary")
        return int([SUMMARY.match(l) for l in vok.log_lines() if SUMMARY.match(l)][-1].group(3))

    def test_the_cancel_of_the_file_under_way_and_stray_ones(self):
        vok, peer, inbox = rh.connected_receiver(self, features=b"TOTALS CANCEL")
        self.assertIn(b"CANCEL", peer.vok_features)

        def completed_after_cancel():
            rh.create(peer, 10, b"\\f7.bin")
            self.assertEqual(peer.read_line(), b"CREATE2 0")
            peer.send_line(b"CANCEL \\f7.bin")
            peer.send_data(DATA[:10])
            self.assertEqual(peer.read_line(), b"CLOSE 0")

        cases = [  # what, the lines, abort first, prelude, whether it is the sender's cancel
            ("named", [b"CANCEL \\f0.bin"], False, None, True),
            ("named twice", [b"CANCEL \\f1.bin", b"CANCEL \\f1.bin"], False, None, True),
            ("another file", [b"CANCEL \\other.bin"], False, None, False),
            ("behind its ABORT AT", [b"CANCEL \\f3.bin"], True, None, False),
            ("before its CREATE", [], False, lambda: peer.send_line(b"CANCEL \\f4.bin"), False),
            ("a path that leaves the folder", [b"CANCEL \\..\\f5.bin", b"CANCEL f5.bin", b"CANCEL "], False,
             None, False),
            ("a device name", [b"CANCEL \\CON", b"CANCEL \\f6.bin:x"], False, None, False),
            ("said of a file that then completed", [], False, completed_after_cancel, False),
        ]
        for number, (what, lines, abort_first, prelude, cancelled) in enumerate(cases):
            with self.subTest(what):
                path = b"\\f%d.bin" % number
                where = voktest.win_path(os.path.join(inbox, "f%d.bin" % number))
                logged, errors = self.abort_file(vok, peer, inbox, path, lines, abort_first, prelude)
                reported = "The sender cancelled " if cancelled else "Error: Reception aborted. "
                self.assertEqual([l for l in logged if l.startswith(("The sender cancelled", "Error:"))],
                                 [reported + where])
                self.assertEqual(errors, 0 if cancelled else 1)
                self.assertEqual(self.summary_failed(vok, peer), 0 if cancelled else 1)
        # A file the sender cancelled is resumed like any partial file.
        peer.send_line(vokpeer.verify_line(SENT, b"", b"f0.bin"))
        self.assertEqual(peer.read_line(20), vokpeer.verify2_line(vokpeer.sha1(DATA[:SENT])))

    def test_without_the_word_the_abort_is_the_error_it_was(self):
        """Not agreed (the peer named no CANCEL, or sent it only before HELLO): CANCEL lines are
        ignored like any unknown line."""
        vok = self.start_vok("receiver")
        inbox = self.folder("inbox")
        vok.set_save_to(inbox, False)
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.send_lines(b"LARGEFILE", vokpeer.basetime_line(0x12345678, 0x01A2B3C4), b"FEATURES TOTALS",
                        b"CANCEL \\f.bin", vokpeer.hello_line("PEER"))
        peer.read_handshake()
        vok.wait_connected()
        logged, errors = self.abort_file(vok, peer, inbox, b"\\f.bin", [b"CANCEL \\f.bin"])
        self.assertIn("Error: Reception aborted. " + voktest.win_path(os.path.join(inbox, "f.bin")), logged)
        self.assertEqual(errors, 1)
        self.assertEqual(self.summary_failed(vok, peer), 1)

    def test_the_cancel_in_japanese(self):
        vok = self.start_vok("receiver", language="-JAPANESE")
        vok, peer, inbox = rh.connected_receiver(self, vok=vok, features=b"CANCEL")
        logged, _ = self.abort_file(vok, peer, inbox, b"\\f.bin", [b"CANCEL \\f.bin"])
        self.assertEqual([l for l in logged if "f.bin" in l],
                         ["送信側が " + voktest.win_path(os.path.join(inbox, "f.bin")) + " の送信を中止しました。"])


if __name__ == "__main__":
    voktest.main()
