"""Two VOKs on a paced link send a folder of twenty files: both show the whole transfer (files
and bytes done of all, the speed, the time left; the receiver learns the totals from the
sender), and both sum it up in one line at the end, in English and in Japanese.

Bounded: about 40 s; every wait has its own timeout."""

import os
import re

import reliability_helpers as relh
import voktest

FILES = 20
SIZE = 1050000          # twenty of them make 21.0 MB, as the lines count a megabyte
TEXTS = {
    "-ENGLISH": {
        "sent_word": "Transfer done:",
        "received_word": "Reception done:",
        "sending": r"^Sending (\d+) of 20, (\d+\.\d) MB of 21\.0 MB, \S+ \S+/s, .+ left$",
        "receiving": r"^Receiving (\d+) of 20, (\d+\.\d) MB of 21\.0 MB, \S+ \S+/s, .+ left$",
        "sent": r"^Transfer done: sent 20 files, 21\.0 MB in .+ \(\S+ \S+/s\); 0 skipped, 0 renamed, "
                r"0 resumed, 0 failed\.$",
        "received": r"^Reception done: received 20 files, 21\.0 MB in .+ \(\S+ \S+/s\) into %s; "
                    r"0 resumed, 0 failed\.$",
        "sent_short": r"^Done: sent 20 files, 21\.0 MB in .+ \(\S+ \S+/s\)$",
        "received_short": r"^Done: received 20 files, 21\.0 MB in .+ \(\S+ \S+/s\)$",
    },
    "-JAPANESE": {
        "sent_word": "転送完了：",
        "received_word": "受信完了：",
        "sending": r"^送信 (\d+)/20 件、(\d+\.\d) MB/21\.0 MB、\S+ \S+/秒、残り .+$",
        "receiving": r"^受信 (\d+)/20 件、(\d+\.\d) MB/21\.0 MB、\S+ \S+/秒、残り .+$",
        "sent": r"^転送完了：20 件、21\.0 MB を .+ で送信しました（\S+ \S+/秒）。スキップ 0、名前変更 0、"
                r"再開 0、失敗 0。$",
        "received": r"^受信完了：20 件、21\.0 MB を .+ で受信しました（\S+ \S+/秒、保存先 %s）。再開 0、失敗 0。$",
        "sent_short": r"^転送完了：20 件、21\.0 MB を .+ で送信（\S+ \S+/秒）$",
        "received_short": r"^受信完了：20 件、21\.0 MB を .+ で受信（\S+ \S+/秒）$",
    },
}


class OverallProgress(voktest.VokTestCase):
    def test_both_sides_follow_the_whole_transfer_and_sum_it_up(self):
        for language, texts in TEXTS.items():
            with self.subTest(language=language):
                self.run_transfer(language, texts)

    def run_transfer(self, language, texts):
        folder = self.folder("out" + language, "Projects")
        for i in range(FILES):
            relh.write(os.path.join(folder, "f%02d.bin" % i), os.urandom(SIZE))
        inbox = self.folder("inbox" + language)
        receiver = self.start_vok("receiver" + language, language)
        sender = self.start_vok("sender" + language, language)
        receiver.set_save_to(inbox, use_peer_folder=False)
        receiver.wait_for_connection()
        sender.connect("127.0.0.1")
        sender.wait_connected()
        receiver.wait_connected()
        with voktest.PacedLoopback(40) as pace:
            sender.queue(folder)
            seen = {}

            def shown(vok, name, key):
                match = re.match(texts[key], vok.text(name))
                if match and int(match.group(1)) >= 3:
                    seen[key] = (int(match.group(1)), float(match.group(2)),
                                 vok.progress(name.replace("_line", "_progress")))
                return match

            # Once a few files have gone, both lines stand for the whole folder.
            voktest.wait_until(lambda: shown(sender, "overall_sending_line", "sending") and "sending" in seen, 30,
                               message="sender's line: %r" % sender.text("overall_sending_line"))
            voktest.wait_until(lambda: shown(receiver, "overall_receiving_line", "receiving") and "receiving" in seen,
                               30, message="receiver's line: %r" % receiver.text("overall_receiving_line"))
            for key in ("sending", "receiving"):
                number, megabytes, percent = seen[key]
                self.assertLessEqual(number, FILES)
                # The bar shows the share of the bytes, the line the file under way.
                self.assertLessEqual(abs(percent - megabytes * 100 / 21.0), 6, seen)
                if pace.paced:
                    self.assertLess(percent, 100, seen)
            sent = sender.wait_for_log(texts["sent_word"], 60)
            self.assertRegex(sent, texts["sent"])
            received = receiver.wait_for_log(texts["received_word"], 10)
            self.assertRegex(received, texts["received"] % re.escape(voktest.win_path(inbox) + "\\"))
        # Over: each overall line says so, its most useful part first, the bar full; they stay
        # until the connection ends.
        for vok, name, key in ((sender, "overall_sending", "sent_short"), (receiver, "overall_receiving", "received_short")):
            vok.wait_for(lambda: re.match(texts[key], vok.text(name + "_line")), 5,
                         "%s: %r" % (name, vok.text(name + "_line")))
            self.assertEqual(vok.progress(name + "_progress"), 100)
        sender.disconnect()
        for vok, name in ((sender, "overall_sending"), (receiver, "overall_receiving")):
            vok.wait_for(lambda: vok.text(name + "_line") == "" and vok.progress(name + "_progress") == 0, 10)
        sender.stop()
        receiver.stop()


if __name__ == "__main__":
    voktest.main()
