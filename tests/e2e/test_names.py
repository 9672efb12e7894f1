"""Two VOKs, one on an English system (code page 1252) and one on a Japanese one (932), which
agree on UTF8: a tree of Japanese, accented, Greek and symbol names arrives as it was, both
ways, byte-identical and with its times; Japanese chat reaches the other side as it was typed;
a partial file of such a name is resumed, and one that exists brings the existing-file
prompt, which overwrites it."""

import os
import time

import reliability_helpers as relh
import voktest

NAMES = [
    "日本語の資料.txt",
    "報告書 2.pdf",
    os.path.join("表示", "ソフト.txt"),            # trail bytes 0x5C in Shift-JIS
    os.path.join("Ελληνικά", "Σημειώσεις.txt"),
    "Łódź Őrző ĀĒ.txt",                             # outside code page 1252
    "★☂ ✓ €.txt",
    "café.txt",
]
COMPLETED = {"-ENGLISH": "Transmission completed. ", "-JAPANESE": "送信完了 "}
RESUMED = {"-ENGLISH": "Transmission resumed. ", "-JAPANESE": "送信再開 "}
BOTH_WAYS = [("-ENGLISH", "-JAPANESE"), ("-JAPANESE", "-ENGLISH")]


def base_time_100ns():
    """The receiver's BaseTime (local 1980-01-01 00:00:00) as Unix time in 100 ns steps."""
    return int(time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1))) * 10 ** 7


class NamesBetweenCodePages(voktest.VokTestCase):
    def pair(self, sending, receiving):
        self.inbox = self.folder("inbox" + receiving)
        receiver = self.start_vok("receiver" + receiving, receiving)
        receiver.set_save_to(self.inbox, use_peer_folder=False)
        receiver.wait_for_connection()
        sender = self.start_vok("sender" + sending, sending)
        sender.connect("127.0.0.1")
        sender.wait_connected()
        receiver.wait_connected()
        return sender, receiver

    def arrived(self, local):
        return os.path.join(self.inbox, os.path.abspath(local).lstrip("/"))

    def completed(self, sender, language, local, timeout=60):
        shown = sender.driver.encoding
        sender.wait_for_log(COMPLETED[language] + voktest.win_path(local).encode(shown, "replace").decode(shown),
                            timeout)

    def test_a_tree_of_any_names_arrives_as_it_was_both_ways(self):
        for sending, receiving in BOTH_WAYS:
            with self.subTest(sending=sending):
                sender, receiver = self.pair(sending, receiving)
                tree = self.folder("src" + sending, "Names")
                old = time.time() - 86400 * 300
                files = {}
                for number, name in enumerate(NAMES):
                    files[name] = os.urandom(1000 + 7919 * number)
                    relh.write(os.path.join(tree, name), files[name])
                    os.utime(os.path.join(tree, name), (old, old + number * 60.5))
                sender.queue(tree)
                for name in NAMES:
                    self.completed(sender, sending, os.path.join(tree, name))
                sender.wait_for(lambda: sender.send_list_wide == [], 10)
                for name, data in files.items():
                    local = os.path.join(tree, name)
                    self.assertEqual(relh.read(self.arrived(local)), data, name)
                    self.assertEqual(os.stat(self.arrived(local)).st_mtime_ns // 100,
                                     os.stat(local).st_mtime_ns // 100, name)
                self.assertEqual(sorted(os.listdir(self.arrived(tree))),
                                 sorted({n.split(os.sep)[0] for n in NAMES}))
                self.assertEqual(relh.error_count(sender), 0)
                self.assertEqual(relh.error_count(receiver), 0)
                # Chat: the Japanese side's line reaches the English one whole (shown there in
                # its code page, '?' for what it lacks); the English side's line reads the same.
                japanese = sender if sending == "-JAPANESE" else receiver
                english = receiver if japanese is sender else sender
                chat = "こんにちは、届きましたか? hello"
                japanese.send_message(chat)
                japanese.wait_for_log(">" + chat)
                english.wait_for_log(">" + chat.encode("cp1252", "replace").decode("cp1252"))
                english.send_message("yes, every name")
                japanese.wait_for_log(">yes, every name")
                sender.stop()
                receiver.stop()

    def test_resume_and_the_existing_file_prompt_on_such_names(self):
        for sending, receiving in BOTH_WAYS:
            with self.subTest(sending=sending):
                sender, receiver = self.pair(sending, receiving)
                folder = self.folder("src" + sending)
                partial = os.path.join(folder, "Ελληνικά 日本語.bin")
                data = os.urandom(3 * 1000 * 1000)
                relh.write(partial, data)
                relh.write(self.arrived(partial), data[:1000 * 1000])
                base = base_time_100ns() / 10 ** 7
                os.utime(self.arrived(partial), (base, base))
                existing = os.path.join(folder, "既存の資料.txt")
                relh.write(existing, b"the new content")
                relh.write(self.arrived(existing), b"old")
                sender.queue_wide(partial)
                shown = sender.driver.encoding
                sender.wait_for_log(RESUMED[sending] + voktest.win_path(partial).encode(shown, "replace").decode(shown), 30)
                self.completed(sender, sending, partial)
                self.assertEqual(relh.read(self.arrived(partial)), data)
                sender.queue_wide(existing)
                sender.wait_for(sender.prompt_visible, 10, "no prompt")
                name, _ = sender.prompt_texts()
                self.assertEqual(name, "既存の資料.txt".encode(shown, "replace").decode(shown))
                sender.choose(2)
                self.completed(sender, sending, existing)
                self.assertEqual(relh.read(self.arrived(existing)), b"the new content")
                sender.stop()
                receiver.stop()


if __name__ == "__main__":
    voktest.main()
