"""Two real VOKs: dropped items landing as the top below the receiving folder, a folder named
like an earlier one renamed on the way; a file cancelled in the middle, which the receiver
reports as the sender's cancel (no error) and keeps as a partial file, resumed by a later
send, while a pause holds the next entry back; both summaries count the cancel alike."""

import os
import re
import time

import reliability_helpers as relh
import voktest

CMD_LANDING_ITEM_TOP = 40020
CMD_PAUSE_SENDING = 40021
CMD_CANCEL_FILE = 40022


SENT_SUMMARY = re.compile(r"^Transfer done: sent (?P<files>\d+) files?, (?P<bytes>\S+ \S+) in .*; (?P<skipped>\d+) "
                          r"skipped, \d+ renamed, (?P<resumed>\d+) resumed, (?P<failed>\d+) failed\.", re.M)
RECEIVED_SUMMARY = re.compile(r"^Reception done: received (?P<files>\d+) files?, (?P<bytes>\S+ \S+) in .*; "
                              r"(?P<resumed>\d+) resumed, (?P<failed>\d+) failed\.", re.M)


def base_time_100ns():
    """The receiver's BaseTime (local 1980-01-01 00:00:00) as Unix time in 100 ns steps."""
    return int(time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1))) * 10 ** 7


class PairCase(voktest.VokTestCase):
    def connected_pair(self, sender_args="-ENGLISH"):
        """A receiver that waits and stores below its inbox (no per-peer folder), and a sender
        that connects to it."""
        self.inbox = self.folder("inbox")
        receiver = self.start_vok("receiver")
        receiver.set_save_to(self.inbox, use_peer_folder=False)
        receiver.wait_for_connection()
        sender = self.start_vok("sender", args=sender_args)
        sender.set_save_to(self.folder("sender-inbox"), use_peer_folder=False)
        sender.connect("127.0.0.1")
        sender.wait_connected()
        receiver.wait_connected()
        return sender, receiver


class ItemTopLandingTest(PairCase):
    def test_dropped_items_land_as_the_top_and_a_folder_named_alike_is_renamed(self):
        sender, receiver = self.connected_pair()
        sender.command(CMD_LANDING_ITEM_TOP)
        src = self.folder("src")
        files = {
            os.path.join("one", "Projects", "plan.txt"): b"plan",
            os.path.join("one", "Projects", "deep", "er", "notes.txt"): b"notes" * 100,
            os.path.join("two", "Projects", "other.txt"): b"other",
            os.path.join("top.txt"): b"a file at the top",
        }
        for name, data in files.items():
            relh.write(os.path.join(src, name), data)
        os.makedirs(os.path.join(src, "one", "Projects", "empty"))
        for item in ("one/Projects", "two/Projects", "top.txt"):
            sender.queue(os.path.join(src, item))
        sender.wait_for(sender.prompt_visible, 20, "the folder named alike was not asked about")
        self.assertEqual(sender.prompt_texts()[0], "Projects")
        sender.choose(3)
        sender.wait_for(sender.rename_visible, 5)
        sender.rename("Projects from two")
        sender.wait_for(lambda: sender.send_list == [], 60)
        arrived = {
            os.path.join("Projects", "plan.txt"): b"plan",
            os.path.join("Projects", "deep", "er", "notes.txt"): b"notes" * 100,
            os.path.join("Projects from two", "other.txt"): b"other",
            "top.txt": b"a file at the top",
        }
        for name, data in arrived.items():
            with self.subTest(name=name):
                self.assertEqual(relh.read(os.path.join(self.inbox, name)), data)
        self.assertTrue(os.path.isdir(os.path.join(self.inbox, "Projects", "empty")))
        # Nothing of the folders on the way below the drive.
        self.assertEqual(sorted(os.listdir(self.inbox)), ["Projects", "Projects from two", "top.txt"])
        self.assertEqual(relh.read(os.path.join(sender.folder, "VOK$OPTS.TXT")),
                         b"LANDING=ITEM\r\nSAVETO=" + voktest.win_path(self.folder("sender-inbox")).encode() +
                         b"\\\r\n")


class CancelAndPauseTest(PairCase):
    def test_cancelled_file_stays_partial_and_is_resumed_after_the_pause(self):
        sender, receiver = self.connected_pair()
        local = os.path.join(self.folder("src"), "huge.bin")
        small = os.path.join(self.folder("src"), "small.txt")
        data = os.urandom(200 * 1000 * 1000)
        relh.write(local, data)
        relh.write(small, b"small")
        target = os.path.join(self.inbox, os.path.abspath(local).lstrip("/"))
        small_target = os.path.join(self.inbox, os.path.abspath(small).lstrip("/"))
        # The link is paced (in the test's own network namespace) so that the file is still
        # on its way when it is cancelled.
        with voktest.PacedLoopback(200) as pacing:
            if not pacing.paced:
                print("the link is not paced (no network namespace of the test's own)", flush=True)
            sender.queue(local)
            sender.queue(small)
            receiver.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 20 * 1000 * 1000,
                              60, "the file did not start to arrive")
            sender.command(CMD_PAUSE_SENDING)
            # At once, not only once the file has ended.
            sender.wait_for(lambda: sender.sending_line == "Pausing after huge.bin...", 2)
            sender.command(CMD_CANCEL_FILE)
            where = voktest.win_path(local)
            sender.wait_for_log("Transmission cancelled. " + where, 30)
            # The sender told the receiver (CANCEL): the abort is the user's choice, no error.
            receiver.wait_for_log("The sender cancelled " + voktest.win_path(target), 30)
            sender.wait_for(lambda: sender.send_list == [voktest.win_path(small)], 30, "the entry stayed")
        held = os.path.getsize(target)
        self.assertLess(held, len(data))
        self.assertEqual(relh.read(target), data[:held])
        self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time_100ns())
        for vok in (sender, receiver):
            self.assertFalse([l for l in vok.log_lines() if l.startswith("Error:")], vok.name)
            self.assertEqual(relh.error_count(vok), 0, vok.name)
        # Paused: the next entry waits.
        sender.wait_for(lambda: sender.sending_line == "Paused. Resume with Ctrl+P.", 5)
        time.sleep(1)
        self.assertFalse(os.path.exists(small_target))
        self.assertEqual(sender.send_list, [voktest.win_path(small)])

        sender.queue(local)
        sender.shortcut("P")
        sender.wait_for_log("Transmission completed. " + voktest.win_path(small), 30)
        sender.wait_for_log("Transmission resumed. " + where, 60)
        sender.wait_for_log("Transmission completed. " + where, 120)
        self.assertEqual(relh.read(target), data)
        self.assertEqual(relh.read(small_target), b"small")
        # Both summaries count the cancelled file alike: neither completed nor failed, and the
        # bytes that went of it before the cancel moved in neither; the resume moved the rest.
        sent = sender.wait_for_log(SENT_SUMMARY, 10)
        received = receiver.wait_for_log(RECEIVED_SUMMARY, 10)
        self.assertEqual(sent.group("files", "skipped", "resumed", "failed"), ("2", "1", "1", "0"))
        self.assertEqual(received.group("files", "resumed", "failed"), ("2", "1", "0"))
        self.assertEqual(sent.group("bytes"), received.group("bytes"))


if __name__ == "__main__":
    voktest.main()
