"""The pairing of the trusted link at the wire level, against the scripted secure peer: after
both proofs each side says whether it knows the other's key (SECURE1 KNOWN or NEW); unless
both do, both users answer "Trust this PC?" and each side sends SECURE1 TRUST or DISTRUST.
Only both yeses remember the peer; a no, no answer in time or any other line ends the
connection. A known key connects without a question and keeps its folder; a plain peer that
claims a trusted PC's name never reaches that folder; "Accept only trusted PCs" refuses the
rest."""

import os
import time
import re

import voktest
from voktest import VokTestCase, wait_until
import securepeer
import vokpeer

FEATURES = "PIPELINE TOTALS OVERLAP CANCEL SECURE"
CMD_ONLY_TRUSTED = 40032


class PairingTest(VokTestCase):
    def setUp(self):
        super().setUp()
        self.setenv("VOK_FEATURES", FEATURES)
        self.setenv("VOK_TRUST_NEW_PEERS")
        self.crypto = securepeer.Crypto()
        self.addCleanup(self.crypto.close)
        # The scripted peer's identity, the same over its connections.
        self.identity = self.crypto.ask("edkeys")

    def setenv(self, name, value=None):
        """The environment of the VOKs started from now on (through the driver); undone after."""
        driver = self.make_vok("env").driver
        driver.call("setenv", driver.encode(name), *([driver.encode(value)] if value is not None else []))
        self.addCleanup(lambda: driver.call("setenv", driver.encode(name)))

    def start(self, trusted=(), options=None):
        """A waiting VOK; trusted holds (key, name) pairs written to its trust file first."""
        vok = self.make_vok("a")
        if os.path.exists(os.path.join(vok.folder, "VOK$TRUST.TXT")):
            os.remove(os.path.join(vok.folder, "VOK$TRUST.TXT"))
        if trusted:
            with open(os.path.join(vok.folder, "VOK$TRUST.TXT"), "w", newline="") as out:
                out.write("VOK trusted PCs 1\r\n")
                for key, name in trusted:
                    out.write("%s\t123456\t%s\t%s\t10.0.0.9\r\n" % (key.hex(), name, name))
        if options:
            with open(os.path.join(vok.folder, "VOK$OPTS.TXT"), "w") as out:
                out.write(options)
        vok.start()
        vok.set_save_to(self.folder("in"))
        vok.wait_for_connection()
        return vok

    def wait_idle(self, vok):
        wait_until(lambda: vok.status_line.startswith("Please set") and not vok.visible("disconnect_button"),
                   10, message="not idle after the peer closed")

    def trust_file(self, vok):
        path = os.path.join(vok.folder, "VOK$TRUST.TXT")
        return open(path).read() if os.path.exists(path) else ""

    def connect(self, vok, name="SPEER"):
        """Connects, runs the exchange and both proofs; returns the peer and its link, VOK's
        next line (KNOWN, NEW or DISTRUST) read."""
        peer = self.peer().connect()
        link = securepeer.SecurePeer(peer, connecting=True, crypto=self.crypto)
        link.id_seed, link.id_public = self.identity
        link.send_clear(b"LARGEFILE", vokpeer.basetime_line(0x12345678, 0x01A2B3C4),
                        b"FEATURES PIPELINE TOTALS SECURE", vokpeer.hello_line(name))
        for _ in range(4):
            link.read_clear()
        link.exchange_as_connecting()
        link.send_line(b"SECURE1 PROOF " + link.proof().hex().encode())
        self.assertTrue(link.check_proof(link.read_line()))
        link.known = link.read_line()
        return peer, link

    def asked(self, vok, link):
        """VOK asks its user, showing the peer's name, address and the link's code."""
        wait_until(lambda: vok.window_visible("VOK_Pairing"), 10, message="no pairing window")
        self.assertEqual(vok.text("name_box", "VOK_Pairing"), "SPEER")
        self.assertEqual(vok.text("address_line", "VOK_Pairing"), "127.0.0.1")
        self.assertEqual(vok.text("code_line", "VOK_Pairing"), link.code)
        self.assertEqual(vok.text("link_line"), "Encrypted, not trusted yet: SPEER")

    def test_both_yeses_pair_and_the_known_key_comes_back_without_a_question(self):
        for first in ("user", "peer"):
            with self.subTest(first_answer=first):
                vok = self.start()
                peer, link = self.connect(vok)
                self.assertEqual(link.known, b"SECURE1 NEW")
                link.send_line(b"SECURE1 NEW")
                self.asked(vok, link)
                if first == "peer":
                    link.send_line(b"SECURE1 TRUST")
                    vok.wait_for_log(re.compile("Pairing with SPEER"))
                    self.assertNotIn("trusted PC", vok.log())
                vok.click("trust", "VOK_Pairing")
                self.assertEqual(link.read_line(), b"SECURE1 TRUST")
                if first == "user":
                    vok.wait_for_log("Waiting for the other PC's answer.")
                    self.assertEqual(self.trust_file(vok), "")
                    link.send_line(b"SECURE1 TRUST")
                vok.wait_for_log("SPEER is now a trusted PC.")
                self.assertFalse(vok.window_visible("VOK_Pairing"))
                self.assertEqual(vok.text("link_line"), "Encrypted, trusted: SPEER")
                self.assertEqual(self.trust_file(vok).splitlines()[1].split("\t"),
                                 [self.identity[1].hex(), link.code, "SPEER", "SPEER", "127.0.0.1"])
                link.send_line(b"ECHO SPEER>after the pairing")
                vok.wait_for_log("SPEER>after the pairing")
                peer.close()
                self.wait_idle(vok)
                # Again, under another name: known, no question, and its files go to the
                # folder of its pairing.
                vok.wait_for_connection()
                peer, link = self.connect(vok, name="RENAMED")
                self.assertEqual(link.known, b"SECURE1 KNOWN")
                link.send_line(b"SECURE1 KNOWN")
                link.send_line(vokpeer.create_line(0x20, 0, 0, 0, 5, "\\", "k.bin"))
                self.assertEqual(link.read_line(), b"CREATE2 0")
                link.send_data(b"known")
                self.assertTrue(link.read_line().startswith(b"CLOSE "))
                self.assertFalse(vok.window_visible("VOK_Pairing"))
                with open(os.path.join(self.folder("in"), "SPEER", "k.bin"), "rb") as got:
                    self.assertEqual(got.read(), b"known")
                self.assertEqual(vok.text("link_line"), "Encrypted, trusted: SPEER")
                peer.close()
                vok.stop()

    def test_a_no_no_answer_or_a_line_out_of_turn_ends_the_connection(self):
        cases = [
            ("user says no", "The pairing was refused on this PC", b"SECURE1 DISTRUST"),
            ("enter alone", "The pairing was refused on this PC", b"SECURE1 DISTRUST"),
            ("escape", "The pairing was refused on this PC", b"SECURE1 DISTRUST"),
            ("peer says no", "The other PC did not trust this PC", None),
            ("no answer", "came in time", None),
            ("chat before the answers", "before the encrypted link was complete", None),
            ("trust before new", "a line out of order", None),
            ("silent after its proof", "came in time", None),
        ]
        self.setenv("VOK_PAIRING_SECONDS", "3")
        for case, reason, line in cases:
            with self.subTest(case=case):
                vok = self.start()
                peer, link = self.connect(vok)
                if case == "trust before new":
                    link.send_line(b"SECURE1 TRUST")
                elif case != "silent after its proof":
                    link.send_line(b"SECURE1 NEW")
                    self.asked(vok, link)
                if case == "user says no":
                    vok.click("dont_trust", "VOK_Pairing")
                elif case == "enter alone":
                    vok.accelerator(voktest.CMD_ENTER, cls="VOK_Pairing")
                elif case == "escape":
                    vok.accelerator(voktest.CMD_ESC, cls="VOK_Pairing")
                elif case == "peer says no":
                    link.send_line(b"SECURE1 DISTRUST")
                elif case == "chat before the answers":
                    vok.click("trust", "VOK_Pairing")
                    self.assertEqual(link.read_line(), b"SECURE1 TRUST")
                    link.send_line(b"ECHO SPEER>too early")
                if line:
                    self.assertEqual(link.read_line(), line)
                vok.wait_for_log(reason)
                self.assertTrue(peer.wait_closed(10))
                wait_until(lambda: not vok.window_visible("VOK_Pairing"), 5, message="pairing window left open")
                self.assertNotIn("SPEER>too early", vok.log())
                self.assertNotIn("trusted PC.", vok.log())
                self.assertEqual(self.trust_file(vok), "")
                vok.stop()

    def test_a_peer_that_stalls_in_the_key_exchange_is_not_waited_for(self):
        # The waiting VOK waits for COMMIT, then for OPEN, then for the PROOF: a peer silent at
        # any of them ends the connection within the bound (the question's time in this test).
        self.setenv("VOK_PAIRING_SECONDS", "3")
        for stalls_before in ("COMMIT", "OPEN", "PROOF"):
            with self.subTest(stalls_before=stalls_before):
                vok = self.start()
                peer = self.peer().connect()
                link = securepeer.SecurePeer(peer, connecting=True, crypto=self.crypto)
                link.id_seed, link.id_public = self.identity
                link.send_clear(b"LARGEFILE", vokpeer.basetime_line(0x12345678, 0x01A2B3C4),
                                b"FEATURES PIPELINE TOTALS SECURE", vokpeer.hello_line("SPEER"))
                for _ in range(4):
                    link.read_clear()
                if stalls_before != "COMMIT":
                    link.send_clear(b"SECURE1 COMMIT " + link.commitment().hex().encode())
                    self.assertTrue(link.read_clear().startswith(b"SECURE1 SHARE "))
                if stalls_before == "PROOF":
                    link.send_clear(b"SECURE1 OPEN " + link.values())
                started = time.monotonic()
                vok.wait_for_log("did not complete the encrypted link's key exchange in time", 10)
                self.assertLess(time.monotonic() - started, 6)
                self.assertTrue(peer.wait_closed(10))
                vok.stop()

    def test_a_known_name_with_another_key_is_refused(self):
        other = self.crypto.ask("edkeys")[1]
        vok = self.start(trusted=[(other, "speer.")])
        peer, link = self.connect(vok)
        self.assertEqual(link.known, b"SECURE1 DISTRUST")
        vok.wait_for_log("The key of this PC has changed since it was trusted")
        self.assertTrue(peer.wait_closed(10))
        self.assertFalse(vok.window_visible("VOK_Pairing"))

    def test_a_plain_peer_with_a_trusted_name_never_reaches_its_folder(self):
        vok = self.start(trusted=[(self.identity[1], "SPEER")])
        trusted_folder = os.path.join(self.folder("in"), "SPEER")
        os.makedirs(trusted_folder)
        partial = os.path.join(trusted_folder, "p.bin")
        with open(partial, "wb") as out:
            out.write(b"secret partial bytes")
        for claimed in ("SPEER", "speer.", "Speer.."):
            with self.subTest(claimed=claimed):
                peer = self.peer().connect()
                peer.handshake(name=claimed)
                if claimed == "SPEER":
                    # The mark of an unfinished reception: the last-write time is BaseTime.
                    base = vokpeer.unix_from_filetime(vokpeer.filetime_from_words(*peer.vok_base_time))
                    os.utime(partial, (base, base))
                vok.wait_connected()
                vok.wait_for_log("its files go to SPEER (not trusted)")
                self.assertEqual(vok.text("link_line"), "Not encrypted: the peer does not offer it")
                peer.send_line(vokpeer.verify_line(20, "\\", "p.bin"))
                self.assertEqual(peer.read_line(), b"VERIFY2 1")
                peer.send_line(vokpeer.resume_line(0x20, 0, 0, 0, 30, 20, "\\", "p.bin"))
                self.assertEqual(peer.read_line(), b"CREATE2 16")
                peer.send_line(vokpeer.create_line(0x20, 0, 0, 0, 4, "\\", "w.bin"))
                self.assertEqual(peer.read_line(), b"CREATE2 0")
                peer.send_data(b"mine")
                self.assertTrue(peer.read_line().startswith(b"CLOSE "))
                peer.close()
                self.wait_idle(vok)
                vok.wait_for_connection()
        self.assertEqual(sorted(os.listdir(trusted_folder)), ["p.bin"])
        with open(partial, "rb") as got:
            self.assertEqual(got.read(), b"secret partial bytes")
        with open(os.path.join(self.folder("in"), "SPEER (not trusted)", "w.bin"), "rb") as got:
            self.assertEqual(got.read(), b"mine")

    def test_only_trusted_pcs_are_accepted_when_the_setting_is_on(self):
        trusted = self.identity
        vok = self.start(trusted=[(trusted[1], "SPEER")], options="ONLYTRUSTED=ON\n")
        # A plain peer (or a man in the middle who took SECURE out of FEATURES).
        peer = self.peer().connect()
        peer.handshake(name="PLAIN", features=b"PIPELINE TOTALS")
        self.assertEqual(peer.expect_line("ECHO "), b"ECHO " + peer.vok_name +
                         b">This PC accepts only trusted PCs over an encrypted link; the connection is refused.")
        vok.wait_for_log("Refused: PLAIN offers no encrypted link, and only trusted PCs are accepted.")
        self.assertTrue(peer.wait_closed(10))
        self.wait_idle(vok)
        # A VOK this one does not know.
        vok.wait_for_connection()
        self.identity = self.crypto.ask("edkeys")
        peer, link = self.connect(vok, name="STRANGER")
        self.assertEqual(link.known, b"SECURE1 DISTRUST")
        vok.wait_for_log("Refused: STRANGER is not a trusted PC, and only trusted PCs are accepted.")
        self.assertTrue(peer.wait_closed(10))
        self.assertFalse(vok.window_visible("VOK_Pairing"))
        self.wait_idle(vok)
        # The trusted one; then the setting turned off and on through the menu, and kept.
        vok.wait_for_connection()
        self.identity = trusted
        peer, link = self.connect(vok)
        self.assertEqual(link.known, b"SECURE1 KNOWN")
        link.send_line(b"SECURE1 KNOWN")
        link.send_line(b"ECHO SPEER>trusted")
        vok.wait_for_log("SPEER>trusted")
        for expected in (False, True):
            vok.command(CMD_ONLY_TRUSTED)
            with open(os.path.join(vok.folder, "VOK$OPTS.TXT")) as options:
                self.assertEqual("ONLYTRUSTED=ON" in options.read(), expected)

if __name__ == "__main__":
    voktest.main()
