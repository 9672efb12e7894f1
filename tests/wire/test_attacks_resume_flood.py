"""Two attacks of a hostile peer as fixed wire tests, seen from the attacker's side: RESUME of
a finished file, which would make it a partial file whose content VERIFY then gives away, and
floods of cheap command lines, which must not keep the main window from answering."""

import os
import sys

import receive_helpers as rh
import reliability_helpers as relh
import vokpeer
import voktest

# The longest a window message may wait, whatever a peer sends (microseconds).
WINDOW_ANSWER_LIMIT = 100000


class ResumeOfAFinishedFile(voktest.VokTestCase):
    """A finished file (its last-write time is not BaseTime) is no file to resume: RESUME of
    it answers CREATE2 16 and leaves its bytes, time and attributes alone, so VERIFY still
    refuses to digest it. Re-stamped with BaseTime, its prefixes of 1, 2, ... bytes would
    give it away a byte at a time."""

    # (name, RESUME size, offset, generation, data the attacker sends behind the RESUME)
    CASES = [
        ("received.txt", lambda n: n + 1000, lambda n: 0, True, b""),
        ("received.txt", lambda n: n + 1, lambda n: n, True, b"!"),
        ("notes.txt", lambda n: n, lambda n: n // 2, True, b""),
        ("notes.txt", lambda n: n + 1000, lambda n: 0, True, b"OVERWRITTEN"),
        ("notes.txt", lambda n: n + 1000, lambda n: 0, False, b""),
        ("hidden.txt", lambda n: n + 5, lambda n: 1, True, b"xyz"),
    ]

    def place(self, peer, inbox, name):
        """Puts the file back as it was before any attack: one received in full from a peer,
        or one that some other program put there (an old time, and hidden for one)."""
        path = os.path.join(inbox, name)
        if name == "received.txt":
            rh.send_file(self, peer, b"\\received.txt", b"received earlier, in full", large=peer.large)
            return path
        relh.write(path, b"someone else's notes: " + name.encode())
        os.utime(path, ns=(0, 1500000000 * 10 ** 9))
        if name == "hidden.txt":
            os.setxattr(path, "user.DOSATTRIB", b"0x22")
        return path

    def test_resume_is_refused_and_verify_gives_nothing_away(self):
        vok, peer, inbox = rh.connected_receiver(self)
        peer.large = True
        relh.empty_folder(inbox)
        for name, size, offset, large, data in self.CASES:
            if peer.large != large:
                peer.close()
                relh.wait_idle(vok)
                peer = relh.connect_receiver(self, vok, large)
            path = self.place(peer, inbox, name)
            before = rh.file_state(path)
            length = len(before[0])
            errors = relh.error_count(vok)
            case = "RESUME of %s (%d bytes) as %d bytes at %d, %s generation, %d bytes behind it" % (
                name, length, size(length), offset(length), "large-file" if large else "old", len(data))
            with self.subTest(case=case):
                peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, size(length),
                                                   offset(length), b"", name.encode(), large))
                reply = peer.read_line()
                # The handler logs before it queues its reply; the pane shows the last six lines.
                latest = vok.latest_log.split("\r\n")
                if data:
                    peer.send_data(data)
                    # The DIR's answer comes once VOK has read what came before it.
                    relh.probe(peer, case)
                # A fresh connection closes whatever the RESUME opened.
                peer.close()
                relh.wait_idle(vok)
                peer = relh.connect_receiver(self, vok, large)
                recovered, replies = relh.recover_by_prefix_digests(peer, b"", name.encode(), length, large)
                self.assertEqual(recovered, b"", "the peer read %d of %d bytes of %s through VERIFY after "
                                 "its RESUME was answered %r" % (len(recovered), length, name, reply))
                self.assertEqual(replies, [b"VERIFY2 1"], case)
                self.assertEqual(reply, b"CREATE2 16", case)
                self.assertEqual(rh.file_state(path), before, case)
                self.assertIn("Error: Unable to update. " + voktest.win_path(path), latest, case)
                self.assertEqual(relh.error_count(vok), errors + 1, case)


class FloodsOfCheapLines(voktest.VokTestCase):
    """Lines that each cost little, sent as fast as TCP takes them: the main window must
    answer every ping within 100 ms while VOK works through them, and every line must still
    be answered, in the order sent."""

    def test_the_window_answers_through_every_flood(self):
        vok, peer, inbox = rh.connected_receiver(self)
        peer.large = True
        relh.empty_folder(inbox)
        relh.flood_fixture(inbox)
        peer.send_line(b"DIR \\" + relh.PROBE_NAME.encode())
        probe_answer = peer.read_line()
        for kind, (lines, _) in relh.CHEAP_LINES.items():
            with self.subTest(flood=kind):
                bursts, expected = relh.flood_bursts([kind], lines, 2, True, probe_answer)
                replies, watch, seconds = relh.flood(vok, peer, bursts, expected, kind)
                print("%s: %d lines in %d bytes answered in %.2f s; %d pings, longest %.1f ms" %
                      (kind, sum(b.count(b"\0") for b in bursts), sum(map(len, bursts)), seconds,
                       len(watch.samples), watch.longest / 1000), file=sys.stderr, flush=True)
                self.assertIsNone(relh.first_difference(replies, expected), kind)
                self.assertEqual(watch.late(WINDOW_ANSWER_LIMIT), [], "%s: pings over %d ms (us), of %d" %
                                 (kind, WINDOW_ANSWER_LIMIT // 1000, len(watch.samples)))
                self.assertTrue(relh.probe(peer, kind), kind)
        peer.close()
        relh.wait_idle(vok)
        # The connection that follows works as any other.
        peer = relh.connect_receiver(self, vok)
        rh.send_file(self, peer, b"\\after.bin", b"after the floods")
        self.assertEqual(relh.read(os.path.join(inbox, "after.bin")), b"after the floods")


if __name__ == "__main__":
    voktest.main()
