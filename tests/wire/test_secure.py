"""The trusted link (SECURE) at the wire level, against a scripted peer that speaks it from
docs/extensions.md (SECURE): the exchange and the proofs, records on both channels, damaged records
and a broken exchange ending the connection with their reason, and the plain wire of a peer
that does not name SECURE."""

import os
import unittest

import voktest
from voktest import VokTestCase
import securepeer
import vokpeer

FEATURES = "PIPELINE TOTALS OVERLAP CANCEL SECURE"


class SecureTest(VokTestCase):
    def setUp(self):
        super().setUp()
        self.setenv("VOK_FEATURES", FEATURES)
        self.setenv("VOK_TRUST_NEW_PEERS", "1")
        self.crypto = securepeer.Crypto()
        self.addCleanup(self.crypto.close)

    def setenv(self, name, value=None):
        """The environment of the VOKs started from now on (through the driver); undone after."""
        driver = self.make_vok("env").driver
        driver.call("setenv", driver.encode(name), *([driver.encode(value)] if value is not None else []))
        self.addCleanup(lambda: driver.call("setenv", driver.encode(name)))

    def connect_secure(self, name="SPEER"):
        """A waiting VOK and a peer that connects, names SECURE and runs the exchange."""
        vok = self.start_vok("a")
        vok.set_save_to(self.folder("in"))
        vok.wait_for_connection()
        peer = self.peer().connect()
        link = securepeer.SecurePeer(peer, connecting=True, crypto=self.crypto)
        link.send_clear(b"LARGEFILE", vokpeer.basetime_line(0x12345678, 0x01A2B3C4),
                        b"FEATURES PIPELINE TOTALS SECURE", vokpeer.hello_line(name))
        got = [link.read_clear() for _ in range(4)]
        self.assertEqual(got[2].split()[0], b"FEATURES")
        self.assertIn(b"SECURE", got[2].split())
        return vok, peer, link

    def test_exchange_proofs_and_chat_in_records(self):
        vok, peer, link = self.connect_secure()
        link.exchange_as_connecting()
        link.send_line(b"SECURE1 PROOF " + link.proof().hex().encode())
        self.assertTrue(link.check_proof(link.read_line()))
        vok.wait_for_log("Encrypted link with SPEER, code %s" % link.code)
        link.send_line(b"ECHO SPEER>over the link")
        vok.wait_for_log("SPEER>over the link")
        vok.send_message("back again")
        self.assertEqual(link.read_line(), b"ECHO " + b"".join(link.theirs.split(b"\0")[3:4])[6:] + b">back again")

    def test_a_file_in_records_arrives_whole(self):
        vok, peer, link = self.connect_secure()
        link.exchange_as_connecting()
        link.send_line(b"SECURE1 PROOF " + link.proof().hex().encode())
        self.assertTrue(link.check_proof(link.read_line()))
        vok.wait_for_log("Encrypted link with")
        data = os.urandom(200000)
        link.send_line(vokpeer.create_line(0x20, 0, 0, 0, len(data), "\\", "a.bin"))
        self.assertEqual(link.read_line(), b"CREATE2 0")
        link.send_data(data)
        self.assertTrue(link.read_line().startswith(b"CLOSE "))
        with open(os.path.join(self.folder("in"), "SPEER", "a.bin"), "rb") as received:
            self.assertEqual(received.read(), data)

    def test_damaged_records_end_the_connection_with_the_reason(self):
        reason_tag = "a record was changed, forged, dropped, replayed or reordered"
        for case in ("flipped", "replayed", "reordered", "too long"):
            with self.subTest(case=case):
                vok, peer, link = self.connect_secure()
                link.exchange_as_connecting()
                proof = link.command_out.seal(b"SECURE1 PROOF " + link.proof().hex().encode() + b"\0")
                echo_one = link.command_out.record(b"ECHO SPEER>one\0")
                echo_two = link.command_out.record(b"ECHO SPEER>two\0")
                if case == "flipped":
                    bad = proof[:-1] + bytes([proof[-1] ^ 1])
                elif case == "replayed":
                    bad = proof + proof
                elif case == "reordered":
                    bad = proof + echo_two + echo_one
                else:
                    bad = proof + b"\x40\x11"
                link.send_record_bytes(bad)
                vok.wait_for_log(reason_tag if case != "too long" else "a record longer than the limit")
                self.assertTrue(peer.wait_closed(10))
                self.assertNotIn("SPEER>two", vok.log())
                vok.stop()

    def test_broken_exchange_ends_the_connection(self):
        cases = [
            ("open before commit", "order"),
            ("open does not match", "does not match its commitment"),
            ("short field", "order"),
            ("file line before the link", "before the encrypted link was complete"),
        ]
        for case, reason in cases:
            with self.subTest(case=case):
                vok, peer, link = self.connect_secure()
                if case == "open before commit":
                    link.send_clear(b"SECURE1 OPEN " + link.values())
                elif case == "short field":
                    link.send_clear(b"SECURE1 COMMIT abcd")
                elif case == "file line before the link":
                    link.send_clear(b"ECHO SPEER>too early")
                else:
                    link.send_clear(b"SECURE1 COMMIT " + link.commitment().hex().encode())
                    link.read_clear()
                    other = self.crypto.ask("random", "32")[0]
                    link.nonce = other[::-1]
                    link.send_clear(b"SECURE1 OPEN " + link.values())
                vok.wait_for_log(reason)
                self.assertTrue(peer.wait_closed(10))
                self.assertNotIn("too early", vok.log().replace("before the encrypted", ""))
                vok.stop()

    def test_a_peer_without_secure_sees_the_plain_wire(self):
        for features, secure in ((None, True), ("PIPELINE TOTALS", False)):
            with self.subTest(vok_features=features):
                # A VOK that names SECURE (the default) and one that does not alike.
                self.setenv("VOK_FEATURES", features)
                vok = self.start_vok("a")
                vok.set_save_to(self.folder("in"))
                vok.wait_for_connection()
                peer = self.peer().connect()
                peer.handshake(name="PLAIN")
                self.assertEqual(b"SECURE" in (peer.vok_features or []), secure)
                vok.wait_connected()
                peer.send_line(b"ECHO PLAIN>in clear")
                vok.wait_for_log("PLAIN>in clear")
                vok.send_message("back in clear")
                self.assertEqual(peer.expect_line("ECHO "), b"ECHO " + peer.vok_name + b">back in clear")
                peer.close()
                vok.stop()


if __name__ == "__main__":
    voktest.main()
