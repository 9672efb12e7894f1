"""Two real VOKs over the trusted link (SECURE) with someone in the middle: a relay that only
looks sees none of the names, contents or chat lines of trees sent both ways; a relay that
damages one record of either channel ends the connection with its reason, the file under
reception keeps BaseTime and holds nothing of the failed record; a relay that runs its own key
exchange with each side gets two different codes and no file. The waiting VOK is a PC of its
own (a network namespace), the connecting one reaches it through the relay on 127.0.0.1."""

import os
import shutil

import lan_helpers as lan
import relay
import securepeer
import vokpeer
import voktest
from reliability_helpers import read, write

FEATURES = "PIPELINE TOTALS OVERLAP CANCEL CONFIRM SECURE"
IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."
WRONG_TAG = "The encrypted link failed: a record was changed, forged, dropped, replayed or reordered."
REASONS = {
    "cut": "The encrypted link failed: the connection ended inside a record.",
    "long": "The encrypted link failed: a record longer than the limit.",
}


def arrived(inbox, local):
    """Where a file sent from `local` lands below a receiver's inbox (its path below the drive)."""
    return os.path.join(inbox, os.path.abspath(local).lstrip("/"))


class SecureLinkCase(voktest.VokTestCase):
    def setUp(self):
        super().setUp()
        self.lan = lan.Lan(self)
        _, self.pc_driver, self.w_address = self.lan.add_pc("WAITPC")
        self.local_driver = self.make_vok("env").driver
        self.setenv("VOK_FEATURES", FEATURES)
        self.setenv("VOK_TRUST_NEW_PEERS", "1")

    def setenv(self, name, value=None):
        """The environment of the VOKs started from now on, on both PCs; undone after."""
        for driver in (self.local_driver, self.pc_driver):
            driver.call("setenv", driver.encode(name), *([driver.encode(value)] if value is not None else []))
            self.addCleanup(lambda d=driver: d.call("setenv", d.encode(name)))

    def start_pair(self):
        self.w = lan.vok_on(self, self.pc_driver, "waiting")
        self.c = self.start_vok("connecting")
        self.inboxes = {"w": self.folder("inbox-w"), "c": self.folder("inbox-c")}
        self.w.set_save_to(self.inboxes["w"], use_peer_folder=False)
        self.c.set_save_to(self.inboxes["c"], use_peer_folder=False)

    def connect_through(self, middle, encrypted=True):
        self.addCleanup(middle.close)
        self.w.wait_for_connection()
        self.c.connect("127.0.0.1")
        if encrypted:
            for vok in (self.w, self.c):
                try:
                    vok.wait_connected()
                except voktest.WaitTimeout as timeout:
                    raise AssertionError("%s; streams %s; its log:\n%s" % (timeout, sorted(middle.streams), vok.log()))
                vok.wait_for_log("Encrypted link with", 15)
        return middle

    def wait_idle(self, *voks):
        for vok in voks:
            vok.wait_for(lambda v=vok: v.status_line == IDLE_STATUS, 20)


class LookingRelay(SecureLinkCase):
    def test_trees_both_ways_and_chat_arrive_and_the_capture_holds_none_of_them(self):
        self.start_pair()
        middle = self.connect_through(relay.Relay(self.w_address))
        secrets = {}
        for side, other in (("c", "w"), ("w", "c")):
            tree = self.folder("tree-" + side, "Quarterly-%s-ledger" % side)
            files = {
                os.path.join("plans", "merger-%s-draft.txt" % side): b"the merger of %s is off; " % side.encode() * 300,
                os.path.join("plans", "deep", "payroll-%s.csv" % side): b"alice,123456\nbob,654321\n" * 2000,
                "photo-%s.raw" % side: os.urandom(3 * 1000 * 1000),
                "empty-%s.txt" % side: b"",
            }
            for name, data in files.items():
                write(os.path.join(tree, name), data)
            secrets[side] = (tree, files, other)
        chats = {"c": "meet at the old mill at nine", "w": "bring the blue folder"}
        for side in ("c", "w"):
            getattr(self, side).queue(secrets[side][0])
        for side, other in (("c", "w"), ("w", "c")):
            getattr(self, side).send_message(chats[side])
        for side, (tree, files, other) in secrets.items():
            receiver = getattr(self, other)
            for name, data in files.items():
                target = arrived(self.inboxes[other], os.path.join(tree, name))
                receiver.wait_for(lambda t=target, d=data: os.path.exists(t) and read(t) == d, 60,
                                  "%s did not arrive whole at %s" % (name, other))
            getattr(self, side).wait_for(lambda s=side: getattr(self, s).send_list == [], 30)
        for side, other in (("c", "w"), ("w", "c")):
            getattr(self, other).wait_for_log(chats[side])

        captured = middle.capture()
        self.assertIn(b"HELLO", captured)   # the capture saw the clear handshake
        self.assertGreater(len(captured), 2 * 3 * 1000 * 1000)
        looked_for = [chat.encode() for chat in chats.values()]
        for tree, files, _ in secrets.values():
            looked_for.append(os.path.basename(tree).encode())
            for name, data in files.items():
                looked_for += [part.encode() for part in name.split(os.sep)]
                if data:
                    looked_for += [data[:24], data[len(data) // 2:len(data) // 2 + 24]]
        for secret in looked_for:
            with self.subTest(secret=secret[:40]):
                self.assertNotIn(secret, captured)


class DamagingRelay(SecureLinkCase):
    # (channel, direction, damage): the side the direction comes from sends a file and, on the
    # command channel, two chat lines once the first record is armed; the other side detects.
    CASES = [
        ("command", "cw", "flip"), ("command", "cw", "drop"), ("command", "cw", "replay"),
        ("command", "cw", "reorder"), ("command", "wc", "flip"), ("command", "wc", "reorder"),
        ("data", "cw", "flip"), ("data", "cw", "drop"), ("data", "cw", "replay"), ("data", "cw", "reorder"),
        ("data", "cw", "cut"), ("data", "cw", "long"), ("data", "wc", "flip"), ("data", "wc", "drop"),
    ]

    def test_a_damaged_record_on_either_channel_ends_the_link_and_the_file_resumes(self):
        self.start_pair()
        source = os.path.join(self.folder("src"), "big.bin")
        data = os.urandom(24 * 1000 * 1000)
        write(source, data)
        for number, (channel, direction, damage) in enumerate(self.CASES):
            with self.subTest(channel=channel, direction=direction, damage=damage):
                sender, detector = ("c", "w") if direction == "cw" else ("w", "c")
                sending, detecting = getattr(self, sender), getattr(self, detector)
                middle = self.connect_through(relay.Relay(self.w_address, data_rate=6 * 1000 * 1000))
                base_line = [line for line in middle.stream("command", relay.reverse(direction)).clear_lines
                             if line.startswith(b"BASETIME ")][0]
                base_time = vokpeer.filetime_from_words(*vokpeer.parse_basetime(base_line))
                target = arrived(self.inboxes[detector], source)
                sending.queue(source)
                detecting.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 1000000, 30,
                                   "the file did not start")
                middle.stream(channel, direction).arm(damage)
                chats = ["first secret %d" % number, "second secret %d" % number]
                if channel == "command":
                    for chat in chats:
                        sending.send_message(chat)
                detecting.wait_for_log(REASONS.get(damage, WRONG_TAG), 20)
                self.wait_idle(self.c, self.w)
                got = read(target)
                self.assertLess(len(got), len(data))
                self.assertEqual(got, data[:len(got)])   # nothing of the failed record
                self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)
                log = detecting.log()
                self.assertNotIn(chats[1], log)
                if damage != "replay":   # a replay's first copy was the real record
                    self.assertNotIn(chats[0], log)
                sending.clear_send_list()
                middle.close()
                shutil.rmtree(self.inboxes[detector])
                os.makedirs(self.inboxes[detector])


class CancelOverTheLink(SecureLinkCase):
    def test_a_cancelled_file_then_the_next_file_and_the_resume_arrive_whole(self):
        """The sending worker seals chunks ahead of its sends: a cancel drops the ones it had not
        begun, and the records after it (ABORT AT, the next file, the resume) must still open."""
        self.start_pair()
        src = self.folder("src")
        big, after = os.path.join(src, "big.bin"), os.path.join(src, "after.txt")
        data = os.urandom(24 * 1000 * 1000)
        write(big, data)
        write(after, b"after the cancel")
        self.connect_through(relay.Relay(self.w_address, data_rate=6 * 1000 * 1000))
        target = arrived(self.inboxes["w"], big)
        self.c.queue(big)
        self.c.queue(after)
        self.w.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 3000000, 30,
                        "the file did not start")
        self.c.shortcut("K")  # Ctrl+K
        self.c.wait_for_log("Transmission cancelled. " + voktest.win_path(big), 20)
        self.c.wait_for_log("Transmission completed. " + voktest.win_path(after), 20)
        self.assertEqual(read(arrived(self.inboxes["w"], after)), b"after the cancel")
        kept = read(target)
        self.assertLess(len(kept), len(data))
        self.assertEqual(kept, data[:len(kept)])
        self.c.queue(big)
        self.c.wait_for_log("Transmission completed. " + voktest.win_path(big), 60)
        self.assertIn("Transmission resumed. " + voktest.win_path(big), self.c.log_lines())
        self.assertEqual(read(target), data)
        for vok in (self.c, self.w):
            self.assertFalse([line for line in vok.log_lines() if "encrypted link failed" in line], vok.name)


class RelayWithItsOwnKeys(SecureLinkCase):
    def test_the_codes_differ_and_nothing_is_transferred_while_untrusted(self):
        self.setenv("VOK_TRUST_NEW_PEERS")
        self.start_pair()
        source = os.path.join(self.folder("src"), "private.txt")
        write(source, b"not for the middle")
        self.c.queue(source)
        crypto = securepeer.Crypto()
        self.addCleanup(crypto.close)
        middle = self.connect_through(relay.MitmRelay(self.w_address, crypto), encrypted=False)
        self.assertTrue(middle.done.wait(30), "the relay's exchanges did not end")
        self.assertIsNone(middle.error)
        # Each user is asked about the code of the link their VOK has with the relay: the two
        # codes differ, so the users do not trust, and no file goes.
        for side in ("c", "w"):
            vok = getattr(self, side)
            vok.wait_for_log("code %s," % middle.codes[side])
            voktest.wait_until(lambda: vok.window_visible("VOK_Pairing"), 15, message="%s: not asked" % side)
            self.assertEqual(vok.text("code_line", "VOK_Pairing"), middle.codes[side])
        self.assertNotEqual(middle.codes["c"], middle.codes["w"])
        for side in ("c", "w"):
            getattr(self, side).click("dont_trust", "VOK_Pairing")
        self.wait_idle(self.c, self.w)
        middle.thread.join(30)
        for side, text in middle.after_proof.items():
            self.assertNotIn(b"CREATE", text, side)
        self.assertEqual(os.listdir(self.inboxes["w"]), [])


if __name__ == "__main__":
    voktest.main()
