"""Two real VOKs on one machine: a folder tree arriving byte-identical with its time stamps
and attributes, every choice of the existing-file prompt, a resume after the receiver was
killed, and transfers in both directions at once."""

import os
import stat
import time

import voktest


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class TransferCase(voktest.VokTestCase):
    def connected_pair(self, receiver_name="receiver", inbox=None):
        """A receiver that waits and a sender that connects to it; received files go below the
        receiver's inbox at their path below the sending drive."""
        self.inbox = inbox or self.folder("inbox")
        receiver = self.start_vok(receiver_name)
        receiver.set_save_to(self.inbox, use_peer_folder=False)
        receiver.wait_for_connection()
        if not hasattr(self, "sender_vok") or not self.sender_vok.alive():
            self.sender_vok = self.start_vok("sender")
            self.sender_vok.set_save_to(self.folder("sender-inbox"), use_peer_folder=False)
        self.sender_vok.connect("127.0.0.1")
        self.sender_vok.wait_connected()
        receiver.wait_connected()
        return self.sender_vok, receiver

    def arrived(self, local):
        """Where a local file arrives at the receiver."""
        return os.path.join(self.inbox, os.path.abspath(local).lstrip("/"))

    def completed(self, sender, local, suffix="", timeout=60):
        sender.wait_for_log("Transmission completed. " + voktest.win_path(local) + suffix, timeout)


class TreeTransferTest(TransferCase):
    def test_tree_arrives_identical_and_sender_times_are_kept(self):
        sender, receiver = self.connected_pair()
        tree = self.folder("src", "tree")
        files = {
            "empty.txt": b"",
            "big.bin": os.urandom(50 * 1000 * 1000),
            "with some spaces.txt": b"spaces in the name",
            os.path.join("one", "two", "three", "deep.txt"): b"nested" * 1000,
            os.path.join("one", "readonly.txt"): b"ro",
        }
        for name, data in files.items():
            write(os.path.join(tree, name), data)
        os.makedirs(os.path.join(tree, "nothing in here"))
        os.makedirs(os.path.join(tree, "one", "empty too"))
        old = time.time() - 86400 * 400
        for i, name in enumerate(sorted(files)):
            os.utime(os.path.join(tree, name), (old - 1000 + i, old + i * 3.5))
        os.chmod(os.path.join(tree, "one", "readonly.txt"), stat.S_IREAD)
        before = {n: os.stat(os.path.join(tree, n)) for n in files}

        sender.queue(tree)
        for name in files:
            self.completed(sender, os.path.join(tree, name), timeout=120)
        sender.wait_for(lambda: sender.send_list == [], 10)

        for name, data in files.items():
            with self.subTest(name=name):
                local = os.path.join(tree, name)
                target = self.arrived(local)
                self.assertEqual(read(target), data)
                # FILETIMEs count 100 ns.
                self.assertEqual(os.stat(target).st_mtime_ns // 100, before[name].st_mtime_ns // 100)
                self.assertEqual(os.stat(local).st_atime_ns // 100, before[name].st_atime_ns // 100)
        self.assertFalse(os.stat(self.arrived(os.path.join(tree, "one", "readonly.txt"))).st_mode & stat.S_IWUSR)
        self.assertTrue(os.path.isdir(self.arrived(os.path.join(tree, "nothing in here"))))
        self.assertTrue(os.path.isdir(self.arrived(os.path.join(tree, "one", "empty too"))))
        os.chmod(os.path.join(tree, "one", "readonly.txt"), stat.S_IREAD | stat.S_IWRITE)
        os.chmod(self.arrived(os.path.join(tree, "one", "readonly.txt")), stat.S_IREAD | stat.S_IWRITE)

    def test_many_small_files(self):
        sender, receiver = self.connected_pair()
        folder = self.folder("src", "small")
        count = 100
        for i in range(count):
            write(os.path.join(folder, "f%03d.txt" % i), b"x" * 100)
        start = time.monotonic()
        sender.queue(folder)
        sender.wait_for(lambda: sender.send_list == [] and
                        sender.log().count("Transmission completed.") == count, 120)
        elapsed = time.monotonic() - start
        print("%d small files in %.2f s: %.1f ms per file" % (count, elapsed, elapsed * 1000 / count))
        for i in range(count):
            self.assertEqual(read(self.arrived(os.path.join(folder, "f%03d.txt" % i))), b"x" * 100)


class PromptTransferTest(TransferCase):
    def existing(self, name, local_data, remote_data, local_mtime=None, remote_mtime=None):
        """A local file and a different file of the same name already at the receiver."""
        local = os.path.join(self.folder("src"), name)
        write(local, local_data)
        remote = self.arrived(local)
        write(remote, remote_data)
        if local_mtime is not None:
            os.utime(local, (local_mtime, local_mtime))
        if remote_mtime is not None:
            os.utime(remote, (remote_mtime, remote_mtime))
        return local, remote

    def answer(self, sender, choice, apply_to_all=False):
        sender.wait_for(sender.prompt_visible, 10, "no prompt")
        sender.choose(choice, apply_to_all)
        sender.wait_for(lambda: not sender.prompt_visible(), 5, "prompt stayed")

    def test_each_choice(self):
        sender, receiver = self.connected_pair()
        base = int(time.time()) - 1000
        # Overwrite.
        local, remote = self.existing("over.txt", b"new content", b"old")
        sender.queue(local)
        sender.wait_for(sender.prompt_visible, 10)
        name, details = sender.prompt_texts()
        self.assertEqual(name, "over.txt")
        self.assertIn("Local File:", details)
        self.assertIn("Remote File:", details)
        self.answer(sender, 2)
        self.completed(sender, local)
        self.assertEqual(read(remote), b"new content")

        # Don't transmit.
        local, remote = self.existing("keep.txt", b"mine", b"theirs")
        sender.queue(local)
        self.answer(sender, 4)
        sender.wait_for(lambda: sender.send_list == [], 5)
        self.assertEqual(read(remote), b"theirs")

        # If later: the same whole second is not later; two seconds are.
        local, remote = self.existing("same.txt", b"mine", b"theirs", base + 0.7, base + 0.2)
        sender.queue(local)
        self.answer(sender, 1)
        sender.wait_for(lambda: sender.send_list == [], 5)
        self.assertEqual(read(remote), b"theirs")
        local, remote = self.existing("later.txt", b"mine", b"theirs", base + 2, base)
        sender.queue(local)
        self.answer(sender, 1)
        self.completed(sender, local)
        self.assertEqual(read(remote), b"mine")
        # Each file left alone has a line of its own, and neither was sent.
        for skipped in ("keep.txt", "same.txt"):
            path = voktest.win_path(os.path.join(os.path.dirname(local), skipped))
            self.assertIn("Transmission skipped. " + path, sender.log_lines())
            self.assertNotIn("Transmission completed. " + path, sender.log_lines())

    def test_rename(self):
        sender, receiver = self.connected_pair()
        local, remote = self.existing("a.txt", b"renamed content", b"remote a")
        write(os.path.join(os.path.dirname(remote), "taken.txt"), b"remote taken")
        sender.queue(local)
        self.answer(sender, 3)
        sender.wait_for(sender.rename_visible, 5)
        self.assertEqual(sender.rename_text(), "a.txt")
        # A colon is refused: the box comes back with the previous name.
        sender.rename("bad:name.txt")
        sender.wait_for(lambda: sender.rename_visible() and sender.rename_text() == "a.txt", 5)
        # A name that exists too leads to the prompt again.
        sender.rename("taken.txt")
        sender.wait_for(sender.prompt_visible, 10)
        self.assertEqual(sender.prompt_texts()[0], "taken.txt")
        self.answer(sender, 3)
        sender.wait_for(sender.rename_visible, 5)
        sender.rename("fresh.txt")
        self.completed(sender, local, " (fresh.txt)")
        folder = os.path.dirname(remote)
        self.assertEqual(read(os.path.join(folder, "fresh.txt")), b"renamed content")
        self.assertEqual(read(remote), b"remote a")
        self.assertEqual(read(os.path.join(folder, "taken.txt")), b"remote taken")

    def test_apply_to_all_lasts_until_the_list_runs_empty(self):
        sender, receiver = self.connected_pair()
        first, first_remote = self.existing("one.txt", b"1", b"old 1")
        second, second_remote = self.existing("two.txt", b"2", b"old 2")
        sender.queue(first)
        sender.queue(second)
        self.answer(sender, 2, apply_to_all=True)
        self.completed(sender, first)
        self.completed(sender, second)
        self.assertEqual((read(first_remote), read(second_remote)), (b"1", b"2"))
        # The list ran empty: the next existing file asks again.
        third, third_remote = self.existing("three.txt", b"3", b"old 3")
        sender.queue(third)
        sender.wait_for(sender.prompt_visible, 10, "not asked again after the list ran empty")
        self.answer(sender, 4)
        sender.wait_for(lambda: sender.send_list == [], 5)
        self.assertEqual(read(third_remote), b"old 3")


def base_time_100ns():
    """The receiver's BaseTime (local 1980-01-01 00:00:00) as Unix time in 100 ns steps."""
    return int(time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1))) * 10 ** 7


class ResumeTransferTest(TransferCase):
    def test_receiver_killed_in_the_middle_then_resumed(self):
        sender, receiver = self.connected_pair()
        local = os.path.join(self.folder("src"), "huge.bin")
        data = os.urandom(200 * 1000 * 1000)
        write(local, data)
        sender.queue(local)
        target = self.arrived(local)
        # Under Wine every write moves the file's time to now (Linux stamps it as the write
        # begins) and the receiver stamps BaseTime back right after it; a kill that lands in
        # between leaves a partial file that is rightly not offered for resuming. A receiver
        # whose disk is the slower end writes nearly all the time, so the link is paced (in the
        # test's own network namespace) to keep it waiting for data instead, and such a kill is
        # still tried again a few times.
        with voktest.PacedLoopback(200) as pacing:
            if not pacing.paced:
                print("the link is not paced (no network namespace of the test's own)", flush=True)
            for attempt in range(4):
                receiver.wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 20 * 1000 * 1000,
                                  60, "the file did not start to arrive")
                receiver.kill()
                sender.wait_for(lambda: not sender.visible("disconnect_button") or
                                "Error: Transmission aborted." in sender.log(), 30)
                held = os.path.getsize(target)
                self.assertLess(held, len(data), "the whole file arrived before the kill")
                sender.wait_for(lambda: not sender.visible("disconnect_button"), 30, "sender stayed connected")
                self.assertEqual(sender.send_list, [voktest.win_path(local)])
                if os.stat(target).st_mtime_ns // 100 == base_time_100ns():
                    break
                print("kill %d landed between a write and its re-stamp; again" % (attempt + 1), flush=True)
                os.remove(target)
                receiver = self.start_vok("receiver-again-%d" % attempt)
                receiver.set_save_to(self.inbox, use_peer_folder=False)
                receiver.wait_for_connection()
                sender.connect("127.0.0.1")
                sender.wait_connected()
            else:
                self.fail("no kill left the partial file stamped with BaseTime")

        receiver2 = self.start_vok("receiver2")
        receiver2.set_save_to(self.inbox, use_peer_folder=False)
        receiver2.wait_for_connection()
        sender.connect("127.0.0.1")
        sender.wait_connected()
        resumed = "Transmission resumed. " + voktest.win_path(local)
        sender.wait_for(lambda: resumed in sender.log() or sender.prompt_visible(), 60)
        self.assertFalse(sender.prompt_visible(), "the partial file was not offered for resuming")
        sender.wait_for_log(resumed, 5)
        self.completed(sender, local, timeout=120)
        self.assertEqual(read(target), data)


class BothWaysTransferTest(TransferCase):
    def test_send_and_receive_at_once(self):
        sender, receiver = self.connected_pair()
        there = os.path.join(self.folder("src-a"), "to-b.bin")
        back = os.path.join(self.folder("src-b"), "to-a.bin")
        write(there, os.urandom(30 * 1000 * 1000))
        write(back, os.urandom(30 * 1000 * 1000))
        sender.queue(there)
        receiver.queue(back)
        self.completed(sender, there, timeout=120)
        self.completed(receiver, back, timeout=120)
        self.assertEqual(read(self.arrived(there)), read(there))
        came_back = os.path.join(self.folder("sender-inbox"), os.path.abspath(back).lstrip("/"))
        self.assertEqual(read(came_back), read(back))


if __name__ == "__main__":
    voktest.main()
