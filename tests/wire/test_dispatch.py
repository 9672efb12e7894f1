"""Command line framing against a real VOK: lines split over segments and packed into one,
the longest accepted line, and the lines that end the connection (too long, never ended by
a NUL, a malformed reply) while unknown lines are ignored; a message with line ends of its
own stays one log line; a peer that asks without reading the answers is disconnected before
they fill VOK's memory."""

import os
import socket
import time
import unittest

import reliability_helpers as relh
import vokpeer
import voktest
from voktest import VokTestCase


class DispatchTest(VokTestCase):
    def connected(self):
        vok = self.start_vok("v")
        self.inbox = self.folder("in")
        vok.set_save_to(self.inbox, use_peer_folder=False)
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake(name="PEER")
        vok.wait_connected()
        return vok, peer

    def assert_ended(self, vok, peer):
        self.assertTrue(peer.wait_closed(5))
        vok.wait_for(lambda: not vok.visible("disconnect_button"), 5)
        self.assertEqual(vok.log_lines()[-1], voktest.SEPARATOR)

    def test_lines_split_and_packed_are_all_dispatched(self):
        vok, peer = self.connected()
        peer.send_raw(b"ECHO PEER>one\0ECHO PEER>tw")
        # The first segment is read and its whole line dispatched before the rest is sent.
        vok.wait_for_log("PEER>one")
        self.assertNotIn("PEER>tw", vok.log())
        peer.send_raw(b"o\0ECHO PEER>three\0")
        vok.wait_for_log("PEER>three")
        log = vok.log_lines()
        self.assertEqual(log[-3:], ["PEER>one", "PEER>two", "PEER>three"])

    def test_unknown_lines_are_ignored(self):
        vok, peer = self.connected()
        peer.send_lines(b"", b"VERIFYSTOP ", b"LARGEFILE ", b"WHATEVER 1 2 3", b"ECHO PEER>still on")
        vok.wait_for_log("PEER>still on")
        self.assertTrue(vok.visible("disconnect_button"))
        self.assertEqual(vok.log_lines().count(voktest.SEPARATOR), 1)

    def test_longest_line_is_taken_and_one_byte_more_ends_the_connection(self):
        vok, peer = self.connected()
        text = b"ECHO PEER>" + b"x" * (8191 - 10)
        peer.send_line(text)
        vok.wait_for_log("PEER>xxxxxxxx")
        self.assertTrue(vok.visible("disconnect_button"))
        peer.send_lines(text + b"y", b"ECHO PEER>behind")
        self.assert_ended(vok, peer)
        self.assertNotIn("PEER>behind", vok.log())

    def test_bytes_that_never_end_a_line_end_the_connection(self):
        vok, peer = self.connected()
        try:
            for _ in range(8):
                peer.send_raw(b"z" * 65536)
        except OSError:
            pass  # VOK may already have closed the connection
        self.assert_ended(vok, peer)

    def test_malformed_reply_ends_the_connection_after_the_lines_behind_it(self):
        vok, peer = self.connected()
        peer.send_lines(b"DIR2 3", b"ECHO PEER>behind the bad reply")
        self.assert_ended(vok, peer)
        self.assertIn("PEER>behind the bad reply", vok.log_lines())

    def test_peer_that_asks_without_reading_is_disconnected(self):
        vok, peer = self.connected()
        with open(os.path.join(self.inbox, "f"), "wb") as f:
            f.write(b"x")
        peer.command.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        # A send that waits is VOK no longer reading: the peer then stops sending too, so that
        # the test ends on its own whatever VOK does.
        peer.command.settimeout(2)
        # Each question is answered by a DIR2 line of about 30 bytes that the peer never reads;
        # the socket buffers hold a few hundred KiB or some MiB (they grow by themselves), VOK's
        # own buffer at most 1 MiB.
        questions = b"DIR \\f\0" * 20000
        deadline = time.monotonic() + 30
        cut_off = False
        while not cut_off and vok.visible("disconnect_button") and time.monotonic() < deadline:
            try:
                peer.send_raw(questions)
            except socket.timeout:
                break
            except OSError:
                cut_off = True  # VOK has reset the connection
        vok.wait_for_log("Error:No buffer space is available.", 10)
        vok.wait_for(lambda: not vok.visible("disconnect_button"), 5)
        self.assertEqual(vok.log_lines()[-1], voktest.SEPARATOR)
        # The peer is cut off at once, not left with a connection that VOK no longer serves: its
        # next send fails, without reading what VOK had queued for it (VOK resets it).
        ended = time.monotonic() + 5
        while not cut_off and time.monotonic() < ended:
            try:
                peer.send_raw(b"DIR \\f\0")
                time.sleep(0.1)
            except socket.timeout:
                pass  # still held open: VOK's socket takes nothing and says nothing
            except OSError:
                cut_off = True
        if voktest.wine_major_version() >= 10 and not cut_off:
            # VOK reset the connection as it does on Windows; Wine 10 keeps a socket up after
            # its reset for as long as bytes that one send took whole still wait in it.
            return
        self.assertTrue(cut_off, "the connection was not cut off")

    def test_echo_with_line_ends_is_one_log_line_and_the_pane_keeps_six(self):
        vok, peer = self.connected()
        # A hundred messages of forty lines each, at once: each must stay one log line.
        texts = [b"\r\n".join(b"m%d-%d" % (i, k) for k in range(40)) + b"\x01\t\x1f" for i in range(100)]
        peer.send_lines(*[vokpeer.echo_line(b"PEER", t) for t in texts])
        expected = ["PEER>" + t.replace(b"\r", b" ").replace(b"\n", b" ").replace(b"\x01", b" ")
                    .replace(b"\t", b" ").replace(b"\x1f", b" ").decode() for t in texts]
        vok.wait_for(lambda: expected[-1] in vok.log_lines(), 20, "the last message was not logged")
        log = vok.log_lines()
        self.assertEqual(log[-100:], expected)
        self.assertEqual(vok.latest_log, "".join(line + "\r\n" for line in expected[-6:]))
        self.assertLess(relh.ping(vok), 1000000)
        self.assertTrue(vok.visible("disconnect_button"))


if __name__ == "__main__":
    voktest.main()
