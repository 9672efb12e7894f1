"""The handshake against a scripted peer: the three lines VOK sends in both roles, the
status line and log of an accepted HELLO, the old and too-old peers, and the handshake
lines that end a connection."""

import re
import socket
import time
import unittest

import voktest
from voktest import VokTestCase

IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."
BASETIME = re.compile(rb"^BASETIME ([0-9A-F]{8}) ([0-9A-F]{8})$")


def expected_base_time():
    """BaseTime of a VOK started in this time zone: local 1980-01-01 00:00 as UTC FILETIME,
    or None where daylight saving makes the exact value depend on the date."""
    if time.daylight:
        return None
    seconds = 315532800 + time.timezone
    return seconds * 10000000 + 116444736000000000


class HandshakeTest(VokTestCase):
    def waiting_vok(self, name="w"):
        vok = self.start_vok(name)
        vok.set_save_to(self.folder("in-" + name))
        vok.wait_for_connection()
        return vok

    def check_handshake_lines(self, lines):
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[0], b"LARGEFILE")
        match = BASETIME.match(lines[1])
        self.assertIsNotNone(match, lines[1])
        expected = expected_base_time()
        if expected is not None:
            self.assertEqual((int(match.group(2), 16) << 32) | int(match.group(1), 16), expected)
        self.assertEqual(lines[2], b"HELLO " + socket.gethostname().encode("ascii"))

    def test_waiting_side_sends_its_three_lines(self):
        vok = self.waiting_vok()
        peer = self.peer().connect()
        self.check_handshake_lines(peer.read_handshake())
        peer.handshake(name="PEER", read=False)
        vok.wait_connected()
        self.assertEqual(vok.status_line, "Connected with PEER [127.0.0.1]")
        vok.wait_for_log("Connected with PEER [127.0.0.1]")
        self.assertNotIn("4GB", vok.log())
        self.assertEqual(peer.read_lines_for(0.5), [])

    def test_connecting_side_sends_its_three_lines(self):
        peer = self.peer().listen()
        vok = self.start_vok("c")
        vok.set_save_to(self.folder("in"))
        vok.connect("127.0.0.1")
        peer.accept_command()
        self.check_handshake_lines(peer.read_handshake())
        peer.accept_data()
        # A name equal to the address is shown without the bracketed address.
        peer.handshake(large_files=False, name="127.0.0.1", read=False)
        vok.wait_connected()
        self.assertEqual(vok.status_line, "Connected with 127.0.0.1")
        vok.wait_for_log("Since the remote host is using earlier version, files larger than 4GB cannot be handled.")
        self.assertIn("Connected with 127.0.0.1", vok.log_lines())

    def test_peer_without_basetime_is_too_old(self):
        vok = self.waiting_vok()
        peer = self.peer().connect()
        peer.handshake(send_basetime=False, name="OLD")
        vok.wait_for_log("The program version which the remote host is using is too old.")
        self.assertTrue(peer.wait_closed(5))
        vok.wait_for(lambda: vok.status_line == IDLE_STATUS, 5)
        self.assertFalse(vok.visible("disconnect_button"))
        self.assertNotIn("Connected with", vok.log())
        self.assertEqual(vok.log_lines()[-1], voktest.SEPARATOR)

    def test_handshake_lines_after_hello_end_the_connection(self):
        for late in (b"HELLO AGAIN", b"BASETIME 00000000 00000000", b"LARGEFILE"):
            with self.subTest(late=late):
                vok = self.waiting_vok("w%d" % len(late))
                peer = self.peer().connect()
                peer.handshake(name="PEER")
                vok.wait_connected()
                peer.send_lines(late, b"ECHO PEER>after the bad line")
                self.assertTrue(peer.wait_closed(5))
                vok.wait_for(lambda: vok.status_line == IDLE_STATUS, 5)
                log = vok.log_lines()
                self.assertEqual(log.count(voktest.SEPARATOR), 2, log)  # start-up and this end
                self.assertNotIn("PEER>after the bad line", log)
                vok.stop()

    def test_echo_is_ignored_before_hello_and_logged_unchanged_after(self):
        vok = self.waiting_vok()
        peer = self.peer().connect()
        peer.read_handshake()
        peer.send_lines(b"LARGEFILE", b"ECHO PEER>too early", b"BASETIME 00000001 00000002")
        peer.send_lines(b"HELLO PEER", b"ECHO  PEER>spaced  text ")
        vok.wait_for_log(" PEER>spaced  text ")
        log = vok.log_lines()
        self.assertIn(" PEER>spaced  text ", log)
        self.assertNotIn("too early", vok.log())

    def test_data_connection_from_another_address_is_refused(self):
        vok = self.waiting_vok()
        peer = self.peer().connect(data=False)
        peer.handshake(name="PEER")
        stranger = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(stranger.close)
        stranger.bind(("127.0.0.2", 0))
        stranger.settimeout(5)
        stranger.connect(("127.0.0.1", 10000))
        try:
            self.assertEqual(stranger.recv(1), b"")
        except ConnectionResetError:
            pass
        # The data port still listens for the real peer, and the connection goes on.
        peer.connect_data()
        vok.send_message("still here")
        self.assertEqual(peer.expect_line(b"ECHO "), b"ECHO " + peer.vok_name + b">still here")
        self.assertEqual(vok.log_lines().count(voktest.SEPARATOR), 1)
        self.assertTrue(vok.status_line.startswith("Connected with PEER"))


if __name__ == "__main__":
    voktest.main()
