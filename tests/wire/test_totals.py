"""The whole transfer on both sides: the sender's overall line and summary, the receiver's,
and the TOTALS extension between two VOKs. Each side names its extensions in one
"FEATURES ..." line before HELLO; TOTALS lines go only to a peer that named TOTALS. A peer
that knows no extension (as the scripted peer is by default) sees the capability line and
nothing else new, and its own TOTALS lines are ignored.

Bounded: about 30 s."""

import os
import re
import time

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest


def receive_all(test, peer, paths, first_answer_after=0):
    """Takes as many files as there are paths (each after its MKDIR and DIR lines), and
    returns every command line VOK sent meanwhile and after the last CLOSE for a moment. The
    first DIR may be answered late, so that VOK has counted its entries before it ends."""
    lines = []

    def read_until(word):
        while True:
            lines.append(peer.read_line(10))
            if lines[-1].startswith(word):
                return lines[-1]

    for index, _ in enumerate(paths):
        read_until(b"DIR ")
        if index == 0:
            time.sleep(first_answer_after)
        peer.send_line(vokpeer.dir2_line(0))
        create = read_until(b"CREATE ")
        peer.send_line(vokpeer.create2_line(0))
        size = vokpeer.parse_file_line(create)["size"]
        if size:
            peer.read_data(size, 10)
        peer.send_line(vokpeer.close_line(0))
    lines.extend(peer.read_lines_for(2.5))
    return lines


def make_folder(test, sizes):
    folder = test.folder("out", "Projects")
    paths = []
    for i, size in enumerate(sizes):
        path = os.path.join(folder, "f%d.bin" % i)
        relh.write(path, os.urandom(size))
        paths.append(path)
    return folder, paths


SUMMARY = re.compile(r"^Transfer done: sent (\d+) files?, (\S+ \S+) in \d+ s \(\S+ \S+/s\); (\d+) skipped, "
                     r"(\d+) renamed, (\d+) resumed, (\d+) failed\.$")


class SendingTotals(voktest.VokTestCase):
    def test_a_peer_without_extensions_sees_only_the_capability_line(self):
        vok, peer = sh.connected_sender(self)
        self.assertEqual(peer.vok_features,
                         [b"PIPELINE", b"TOTALS", b"OVERLAP", b"CANCEL", b"CONFIRM", b"SECURE", b"UTF8"])
        folder, paths = make_folder(self, [1000, 2000, 3000])
        vok.queue(folder)
        lines = receive_all(self, peer, paths)
        self.assertFalse([line for line in lines if line.startswith(b"TOTALS")], lines)
        vok.wait_for(lambda: any(SUMMARY.match(line) for line in vok.log_lines()), 10, "no summary")
        summary = [SUMMARY.match(line) for line in vok.log_lines() if SUMMARY.match(line)]
        self.assertEqual(summary[-1].groups(), ("3", "6.0 KB", "0", "0", "0", "0"))
        # The transfer is over: the overall line says so, its most useful part first, and stays.
        vok.wait_for(lambda: vok.text("overall_sending_line").startswith("Done: "), 5,
                     "no summary: %r" % vok.text("overall_sending_line"))
        self.assertRegex(vok.text("overall_sending_line"), r"^Done: sent 3 files, 6\.0 KB in \d+ s \(\S+ \S+/s\)$")
        self.assertEqual(vok.progress("overall_sending_progress"), 100)

    def test_a_peer_that_named_totals_is_told_them_and_the_end(self):
        vok, peer = sh.connected_sender(self, features=b"TOTALS EXTRA")
        folder, paths = make_folder(self, [1000, 2000, 3000, 0])
        vok.queue(folder)
        lines = receive_all(self, peer, paths, first_answer_after=2)
        totals = [line for line in lines if line.startswith(b"TOTALS")]
        self.assertEqual(totals, [b"TOTALS 4 6000", b"TOTALS END"], lines)
        # The totals come before the last file's DIR, the end after the last CLOSE was answered.
        self.assertLess(lines.index(b"TOTALS 4 6000"), max(i for i, line in enumerate(lines) if line.startswith(b"DIR ")))


class SendingWaits(voktest.VokTestCase):
    def test_while_the_prompt_waits_the_overall_line_says_so(self):
        """Nothing moves while the existing-file prompt waits for the user: the sender's overall
        line says what it waits for, not a speed and a time left."""
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "x.bin")
        relh.write(path, os.urandom(5000))
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(1, vokpeer.filetime_from_unix(1e9), 7, 0x20))
        vok.wait_for(lambda: vok.text("overall_sending_line").endswith(", waiting for your answer"), 10,
                     "overall line: %r" % vok.text("overall_sending_line"))
        self.assertEqual(vok.text("overall_sending_line"), "Sending 1 of 1, 0 B of 5.0 KB, waiting for your answer")


class ReceivingTotals(voktest.VokTestCase):
    def test_the_overall_line_counts_what_a_stalled_worker_wrote_and_says_nothing_moves(self):
        """A large file's bytes go to the receiving worker, which reports its progress at most
        every 100 ms: 1 MB of a 2 MiB file and then nothing. The overall line counts what the
        worker wrote all the same, and once nothing has moved for a while it shows no speed
        and no time counting down."""
        vok, peer, inbox = rh.connected_receiver(self, features=b"TOTALS")
        size = 2 * 1048576
        peer.send_line(b"TOTALS 1 %d" % size)
        rh.create(peer, size, b"\\big.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        data = os.urandom(size)
        peer.send_data(data[:65536])
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Receiving 1 of 1, "), 5,
                     "overall line: %r" % vok.text("overall_receiving_line"))
        # The worker has the file now; its last bytes come within its report period.
        peer.send_data(data[65536:865536])
        time.sleep(0.03)
        peer.send_data(data[865536:1065536])
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Receiving 1 of 1, 1.0 MB of 2.0 MB"), 5,
                     "overall line: %r" % vok.text("overall_receiving_line"))
        vok.wait_for(lambda: vok.text("overall_receiving_line") == "Receiving 1 of 1, 1.0 MB of 2.0 MB, nothing is moving",
                     10, "overall line: %r" % vok.text("overall_receiving_line"))
        peer.send_data(data[1065536:])
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        peer.send_line(b"TOTALS END")
        vok.wait_for_log("Reception done: received 1 file, 2.0 MB in ")


    def receive_two(self, features):
        vok, peer, inbox = rh.connected_receiver(self, features=features)
        peer.send_line(b"TOTALS 2 3000")
        rh.send_file(self, peer, b"\\a.bin", os.urandom(1000))
        return vok, peer, inbox

    def test_the_senders_totals_are_shown_and_its_end_brings_the_summary(self):
        vok, peer, inbox = self.receive_two(b"TOTALS")
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Receiving "), 5,
                     "no overall line: %r" % vok.text("overall_receiving_line"))
        self.assertRegex(vok.text("overall_receiving_line"), r"^Receiving [12] of 2, 1\.0 KB of 3\.0 KB(, |$)")
        self.assertEqual(vok.progress("overall_receiving_progress"), 33)
        rh.send_file(self, peer, b"\\b.bin", os.urandom(2000))
        peer.send_line(b"TOTALS END")
        line = vok.wait_for_log("Reception done: ")
        self.assertRegex(line, r"^Reception done: received 2 files, 3\.0 KB in \d+ s \(\S+ \S+/s\) into %s\\; "
                               r"0 resumed, 0 failed\.$" % re.escape(voktest.win_path(inbox)))
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Done: "), 5,
                     "no summary: %r" % vok.text("overall_receiving_line"))
        self.assertRegex(vok.text("overall_receiving_line"), r"^Done: received 2 files, 3\.0 KB in \d+ s \(\S+ \S+/s\)$")
        self.assertEqual(vok.progress("overall_receiving_progress"), 100)
        # Until the connection ends.
        peer.close()
        vok.wait_for(lambda: vok.text("overall_receiving_line") == "", 10)

    def test_totals_that_are_not_plain_decimals_within_range_are_ignored(self):
        vok, peer, inbox = self.receive_two(b"TOTALS")
        bad = [b"TOTALS 18446744073709551616 18446744073709551616", b"TOTALS 4294967295 99999999999999999999",
               b"TOTALS 4294967296 1", b"TOTALS -1 5000", b"TOTALS 3 -5000", b"TOTALS +3 5000", b"TOTALS  3 5000",
               b"TOTALS 3  5000", b"TOTALS 3 5000 ", b"TOTALS 3 5000 7", b"TOTALS 3 0x10", b"TOTALS 3", b"TOTALS "]
        peer.send_lines(*bad)
        peer.send_line(vokpeer.echo_line(b"PEER", b"after the totals"))
        vok.wait_for_log("PEER>after the totals")
        # The sender's good totals still stand: none of the lines above was taken.
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Receiving "), 5,
                     "no overall line: %r" % vok.text("overall_receiving_line"))
        self.assertRegex(vok.text("overall_receiving_line"), r"^Receiving [12] of 2, 1\.0 KB of 3\.0 KB(, |$)")
        self.assertTrue(vok.visible("disconnect_button"))
        # The largest counts that are in range are taken.
        peer.send_line(b"TOTALS 4294967295 18446744073709551615")
        vok.wait_for(lambda: " of 4294967295, " in vok.text("overall_receiving_line"), 5,
                     "the largest totals were not taken: %r" % vok.text("overall_receiving_line"))

    def test_a_peer_that_did_not_name_totals_is_counted_without_them(self):
        vok, peer, inbox = self.receive_two(None)
        # FEATURES after HELLO is ignored too, and ends nothing.
        peer.send_line(b"FEATURES TOTALS")
        vok.wait_for(lambda: vok.text("overall_receiving_line").startswith("Received "), 5,
                     "no overall line: %r" % vok.text("overall_receiving_line"))
        self.assertRegex(vok.text("overall_receiving_line"), r"^Received 1 file, 1\.0 KB, \S+ \S+/s$")
        peer.send_line(b"TOTALS END")
        rh.send_file(self, peer, b"\\b.bin", os.urandom(2000))
        self.assertFalse([line for line in vok.log_lines() if line.startswith("Reception done")])
        # Without the sender's word, the transfer ends with the connection, and nothing says
        # that it was complete.
        vok.disconnect()
        line = vok.wait_for_log("Reception ended with the connection: ")
        self.assertTrue(line.startswith("Reception ended with the connection: received 2 files, 3.0 KB in "), line)
        self.assertFalse([line for line in vok.log_lines() if line.startswith("Reception done")])


class ReceptionCutOff(voktest.VokTestCase):
    def test_a_sender_that_closes_between_files_is_not_taken_for_done(self):
        """The sender goes away between two files (killed, say). Having announced 5 files it
        cut the reception off: the connection is told as lost and the summary says what never
        came. Without totals the receiver cannot know, and says the connection ended."""
        cases = [
            (b"TOTALS", "Connection lost: ", "Reception cut off: ",
             r"^Reception cut off: received 2 files, 2\.0 KB in \d+ s \(\S+ \S+/s\) into %s\\; 0 resumed, "
             r"0 failed\. 3 of the 5 files announced were not received\.$",
             r"^Cut off: received 2 of 5 files, 2\.0 KB in \d+ s \(\S+ \S+/s\)$"),
            (None, None, "Reception ended with the connection: ",
             r"^Reception ended with the connection: received 2 files, 2\.0 KB in \d+ s \(\S+ \S+/s\) into %s\\; "
             r"0 resumed, 0 failed\.$",
             r"^Connection ended: received 2 files, 2\.0 KB in \d+ s \(\S+ \S+/s\)$"),
        ]
        for index, (features, lost, word, summary, overall) in enumerate(cases):
            with self.subTest(features=features):
                vok, peer, inbox = rh.connected_receiver(self, inbox=self.folder("inbox%d" % index),
                                                         vok=self.start_vok("receiver%d" % index), features=features)
                peer.send_line(b"TOTALS 5 5000")
                for name in (b"\\a.bin", b"\\b.bin"):
                    rh.send_file(self, peer, name, os.urandom(1000))
                peer.close()
                line = vok.wait_for_log(word, 10)
                self.assertRegex(line, summary % re.escape(voktest.win_path(inbox)))
                lines = vok.log_lines()
                self.assertFalse([line for line in lines if line.startswith("Reception done")], lines)
                losses = [line for line in lines if line.startswith("Connection lost: ")]
                if lost:
                    self.assertEqual(len(losses), 1, lines)
                    self.assertLess(lines.index(losses[0]), lines.index(line))
                else:
                    self.assertEqual(losses, [])
                # The short form stays in the overall line after the connection.
                vok.wait_for(lambda: re.match(overall, vok.text("overall_receiving_line")), 5,
                             "overall line: %r" % vok.text("overall_receiving_line"))
                vok.stop()


if __name__ == "__main__":
    voktest.main()
