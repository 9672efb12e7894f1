"""Smoke test of the scripted peer against a real vok.exe: both roles of the connection, the
handshake lines byte for byte, a message each way and the end of the connection."""

import re
import socket
import time
import unittest

import voktest
from voktest import VokTestCase


class PeerSmokeTest(VokTestCase):
    def test_peer_connects_to_waiting_vok(self):
        vok = self.start_vok("a")
        vok.set_save_to(self.folder("in"))
        vok.wait_for_connection()
        peer = self.peer().connect()
        lines = peer.handshake(name="PEER")
        self.assertEqual(lines[0], b"LARGEFILE")
        self.assertRegex(lines[1], re.compile(rb"^BASETIME [0-9A-F]{8} [0-9A-F]{8}$"))
        self.assertTrue(lines[2].startswith(b"HELLO ") and len(lines[2]) > 6, lines[2])
        vok.wait_for_log("Connected with PEER [127.0.0.1]")
        vok.wait_connected()
        self.assertTrue(vok.save_to_pane.endswith("\\PEER\\"), vok.save_to_pane)

        vok.send_message("  hello there  ")
        self.assertEqual(peer.expect_line("ECHO "), b"ECHO " + peer.vok_name + b">hello there")
        self.assertEqual(vok.message_line, "")
        peer.send_line(b"ECHO PEER>hi back")
        vok.wait_for_log("PEER>hi back")

        peer.close()
        vok.wait_for(lambda: not vok.visible("disconnect_button"), 5)
        self.assertEqual(vok.log_lines()[-1], voktest.SEPARATOR)

    def test_a_line_crossing_the_users_disconnect_is_no_reset(self):
        # The peer's line may be on its way when VOK's user disconnects (a sender's TOTALS END
        # a tick after its last file): VOK takes it and waits for the peer's own close, so the
        # peer sees a close, never a reset, on either channel.
        vok = self.start_vok("a")
        vok.set_save_to(self.folder("in"))
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake(name="PEER")
        vok.wait_connected()
        vok.disconnect()
        for channel in (peer.command, peer.data):
            channel.settimeout(5)
            while channel.recv(65536):
                pass
            channel.sendall(b"ECHO PEER>late\0")
        time.sleep(0.3)
        for channel in (peer.command, peer.data):
            # A reset leaves its error on the socket, and a second send fails.
            self.assertEqual(channel.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR), 0)
            channel.sendall(b"ECHO PEER>later\0")
        peer.close()
        vok.wait_for(lambda: vok.log_lines()[-1] == voktest.SEPARATOR, 5)
        self.assertNotIn("PEER>late", vok.log())

    def test_vok_connects_to_listening_peer(self):
        peer = self.peer().listen()
        vok = self.start_vok("b")
        vok.set_save_to(self.folder("in"))
        vok.connect("127.0.0.1")
        peer.accept_command()
        got = peer.read_handshake()
        self.assertEqual(got[0], b"LARGEFILE")
        peer.accept_data()
        peer.handshake(large_files=False, name="OLDPEER", read=False)
        vok.wait_connected()
        vok.wait_for_log("files larger than 4GB cannot be handled")
        vok.disconnect()
        self.assertTrue(peer.wait_closed(5))


if __name__ == "__main__":
    voktest.main()
