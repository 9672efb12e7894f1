"""VOK as the receiver of a scripted sender: DIR in both generations, MKDIR, CREATE with its
data and completion, replacing files, VERIFY and VERIFYSTOP, and RESUME of a partial file."""

import hashlib
import os

import receive_helpers as rh
import vokpeer
import voktest

FOUR_GIB = 1 << 32


def pattern(length):
    return bytes((i * 7 + 3) & 0xFF for i in range(length))


def stamp_base_time(peer, path):
    """Gives a file VOK's BaseTime as its last-write time, the mark of a partial file."""
    base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
    os.utime(path, ns=(os.stat(path).st_atime_ns, (base_time - vokpeer.UNIX_EPOCH_FILETIME) * 100))


class ReceiveFolders(voktest.VokTestCase):
    def test_dir_answers_for_both_generations(self):
        vok, peer, inbox = rh.connected_receiver(self, large=True)
        os.makedirs(os.path.join(inbox, "Sub", "AFolder"))
        path = os.path.join(inbox, "Sub", "here.bin")
        with open(path, "wb") as f:
            f.write(b"x" * 1234)
        os.utime(path, ns=(0, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100))
        self.assertEqual(rh.ask_dir(peer, b"\\Sub\\here.bin"), (1, rh.WRITE, 1234, 0x20))
        self.assertEqual(rh.ask_dir(peer, b"\\Sub\\absent.bin"), (0, None, None, None))
        # A name that is a folder here: its containing folder exists.
        self.assertEqual(rh.ask_dir(peer, b"\\Sub\\AFolder"), (0, None, None, None))
        self.assertEqual(rh.ask_dir(peer, b"\\NoSuch\\a.bin"), (2, None, None, None))
        # Files of 4 GiB or more are shown to a peer that can take them.
        with open(os.path.join(inbox, "big.bin"), "wb") as f:
            f.truncate(FOUR_GIB)
        self.assertEqual(rh.ask_dir(peer, b"\\big.bin")[2], FOUR_GIB)

        # An old peer gets the decimal form, and no file of 4 GiB or more.
        peer.close()
        vok.disconnect()
        peer = rh.reconnect(self, vok, inbox, large=False)
        with open(os.path.join(inbox, "justbelow.bin"), "wb") as f:
            f.truncate(FOUR_GIB - 1)
        peer.send_line(b"DIR \\justbelow.bin")
        line = peer.read_line()
        # Wine reports every file as archive (0x20), so its attribute character is "@".
        self.assertRegex(line, rb"^DIR2 1 [0-9A-F]{8} [0-9A-F]{8} 4294967295 @$")
        self.assertEqual(rh.ask_dir(peer, b"\\big.bin", large=False), (0, None, None, None))
        peer.send_line(b"DIR \\Sub\\here.bin")
        self.assertEqual(peer.read_line(), b"DIR2 1 %08X %08X       1234 @" % vokpeer.filetime_words(rh.WRITE))

    def test_mkdir_creates_hidden_folder_and_leaves_existing_alone(self):
        vok, peer, inbox = rh.connected_receiver(self)
        os.makedirs(os.path.join(inbox, "Existing"))
        peer.send_lines(vokpeer.mkdir_line(0x12, b"\\Hidden\\Deeper"), vokpeer.mkdir_line(0x12, b"\\Existing"))
        # MKDIR has no reply: a DIR behind it shows when both were handled.
        self.assertEqual(rh.ask_dir(peer, b"\\Hidden\\Deeper\\x"), (0, None, None, None))
        self.assertTrue(os.path.isdir(os.path.join(inbox, "Hidden", "Deeper")))
        self.assertEqual(rh.dos_attributes(os.path.join(inbox, "Hidden", "Deeper")), 0x02)
        self.assertEqual(rh.dos_attributes(os.path.join(inbox, "Existing")), 0)
        # The old form: the attribute character straight before the path.
        peer2 = peer
        peer2.close()
        vok.disconnect()
        peer = rh.reconnect(self, vok, inbox, large=False)
        peer.send_line(vokpeer.mkdir_line(0x10, b"\\OldForm", large=False))
        self.assertEqual(rh.ask_dir(peer, b"\\OldForm\\x", large=False), (0, None, None, None))


class ReceiveFiles(voktest.VokTestCase):
    def test_create_data_close_with_times_and_attributes(self):
        vok, peer, inbox = rh.connected_receiver(self, use_peer_folder=True)
        data = pattern(700000)
        # Read-only and hidden, in a folder chain that does not exist yet.
        rh.send_file(self, peer, b"\\New\\Chain\\f.bin", data, attributes=0x23)
        path = os.path.join(inbox, "PEER", "New", "Chain", "f.bin")
        st = os.stat(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        # Wine keeps the last-write and last-access times on disk; the creation time has no
        # place on a Linux file system.
        self.assertEqual(st.st_mtime_ns, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100)
        self.assertEqual(st.st_atime_ns, (rh.ACCESS - vokpeer.UNIX_EPOCH_FILETIME) * 100)
        self.assertEqual(rh.dos_attributes(path), 0x03)
        self.assertEqual(rh.ask_dir(peer, b"\\New\\Chain\\f.bin"), (1, rh.WRITE, len(data), 0x23))
        vok.wait_for_log("Reception completed. " + voktest.win_path(path))

        # The same name again: the read-only hidden file is replaced.
        rh.send_file(self, peer, b"\\New\\Chain\\f.bin", b"second")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"second")
        self.assertEqual(rh.dos_attributes(path), 0)

    def test_zero_byte_file_and_old_form(self):
        vok, peer, inbox = rh.connected_receiver(self, large=False)
        rh.create(peer, 0, b"\\empty.txt", attributes=0, large=False)
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        self.assertEqual(os.path.getsize(os.path.join(inbox, "empty.txt")), 0)
        rh.send_file(self, peer, b"\\old.bin", b"0123456789" * 100, attributes=0x21, large=False)
        self.assertEqual(rh.dos_attributes(os.path.join(inbox, "old.bin")), 0x01)

    def test_zero_byte_file_whose_time_cannot_be_set_is_created(self):
        vok, peer, inbox = rh.connected_receiver(self)
        # A negative last-write time is refused by SetFileTime: the warning travels in CLOSE,
        # and CREATE2 says the file was created.
        rh.create(peer, 0, b"\\stampless.txt", times=(rh.CREATION, rh.ACCESS, 1 << 63))
        self.assertEqual([peer.read_line(), peer.read_line()], [b"CLOSE 2", b"CREATE2 0"])
        path = voktest.win_path(os.path.join(inbox, "stampless.txt"))
        vok.wait_for_log("Reception completed. " + path)
        self.assertIn("Warning: Unable to set time stamp. " + path, vok.log_lines())
        self.assertEqual(os.path.getsize(os.path.join(inbox, "stampless.txt")), 0)

    def test_folder_of_the_files_name_gives_code_8(self):
        vok, peer, inbox = rh.connected_receiver(self)
        os.makedirs(os.path.join(inbox, "taken"))
        rh.create(peer, 10, b"\\taken")
        self.assertEqual(peer.read_line(), b"CREATE2 8")
        vok.wait_for_log("Error: Unable to create. " + voktest.win_path(os.path.join(inbox, "taken")))
        # Bytes sent anyway are dropped; the connection stays.
        peer.send_data(b"0123456789")
        self.assertEqual(rh.ask_dir(peer, b"\\x"), (0, None, None, None))
        self.assertTrue(os.path.isdir(os.path.join(inbox, "taken")))

    def test_bytes_beyond_the_size_end_the_connection(self):
        vok, peer, inbox = rh.connected_receiver(self)
        rh.create(peer, 4, b"\\short.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(b"abcdEXCESS")
        self.assertTrue(peer.wait_closed(10))
        self.assertIn(b"CLOSE 0", peer.vok_lines)
        with open(os.path.join(inbox, "short.bin"), "rb") as f:
            self.assertEqual(f.read(), b"abcd")


    def test_bytes_beyond_the_size_of_a_large_file_end_the_connection_quietly(self):
        # A file large enough for the receiving worker, which stops at the size and leaves the
        # rest in the socket: the file completes, and the rest only ends the connection.
        vok, peer, inbox = rh.connected_receiver(self)
        data = pattern(4 << 20)
        rh.create(peer, len(data), b"\\large.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data + b"E" * 100)
        self.assertTrue(peer.wait_closed(20), "the connection stayed after the bytes beyond the size")
        self.assertIn(b"CLOSE 0", peer.vok_lines)
        self.assertNotIn(b"ABORT REQUEST", peer.vok_lines)
        vok.wait_for_log("-" * 77)
        log = vok.log()
        self.assertIn("Reception completed. " + voktest.win_path(os.path.join(inbox, "large.bin")), log)
        self.assertNotIn("Error:", log)
        self.assertNotRegex(vok.counter_pane, r"^[1-9]")
        with open(os.path.join(inbox, "large.bin"), "rb") as f:
            self.assertEqual(f.read(), data)


class ReceiveVerifyResume(voktest.VokTestCase):
    def test_verify_lengths_and_stop(self):
        vok, peer, inbox = rh.connected_receiver(self)
        data = pattern(600000)
        with open(os.path.join(inbox, "part.bin"), "wb") as f:
            f.write(data)
        stamp_base_time(peer, os.path.join(inbox, "part.bin"))
        cases = [
            (0, vokpeer.verify2_line(hashlib.sha1(b"").digest())),
            (600000, vokpeer.verify2_line(hashlib.sha1(data).digest())),  # three slices
            (262144, vokpeer.verify2_line(hashlib.sha1(data[:262144]).digest())),
            (600001, b"VERIFY2 1"),
        ]
        for length, reply in cases:
            with self.subTest(length=length):
                peer.send_line(vokpeer.verify_line(length, b"", b"part.bin"))
                self.assertEqual(peer.read_line(), reply)
        self.assertEqual(cases[0][1], b"VERIFY2 0 NKDJKDOOFOGLELANDCFFLPOPJFGABIJAKPNIAHAJ")
        peer.send_line(vokpeer.verify_line(10, b"", b"missing.bin"))
        self.assertEqual(peer.read_line(), b"VERIFY2 1")
        # VERIFYSTOP in the same segment reaches VOK before any slice: no VERIFY2 for it.
        peer.send_lines(vokpeer.verify_line(600000, b"", b"part.bin"), b"VERIFYSTOP", b"DIR \\x")
        self.assertEqual(peer.read_line(), b"DIR2 0")
        self.assertEqual(peer.read_lines_for(1.0), [])
        # The file is no longer held open for reading: it can be replaced.
        rh.send_file(self, peer, b"\\part.bin", b"new")

    def test_verify_abandoned_mid_digest_leaves_no_reply_and_the_next_one_is_right(self):
        """The digest runs on threads of VOK's own while its window goes on: VERIFYSTOP, a new
        VERIFY or the connection's end in the middle of it leave no late VERIFY2 and no thread
        holding the file, and the next VERIFY gets its own digest; a file that ends in the middle
        of the digest (cut short by another program) is answered VERIFY2 1."""
        vok, peer, inbox = rh.connected_receiver(self)
        path = os.path.join(inbox, "big.bin")
        head = os.urandom(8 << 20)
        size = 2 << 30  # more than a second to digest; all but the head is a hole
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)
        stamp_base_time(peer, path)
        sha = hashlib.sha1(head)
        zeros = bytes(16 << 20)
        for _ in range((size - len(head)) // len(zeros)):
            sha.update(zeros)
        sha.update(zeros[:(size - len(head)) % len(zeros)])
        whole, whole_digest = vokpeer.verify_line(size, b"", b"big.bin"), vokpeer.verify2_line(sha.digest())

        def start_digest():
            peer.send_line(whole)
            vok.wait_for(lambda: vok.receiving_line == "Verifying big.bin", 10)

        # VERIFYSTOP mid-digest: nothing comes for it.
        start_digest()
        peer.send_lines(b"VERIFYSTOP", b"DIR \\x")
        self.assertEqual(peer.read_line(), b"DIR2 0")
        self.assertEqual(peer.read_lines_for(1.0), [])
        # A new VERIFY mid-digest replaces it: one reply, the new one's.
        start_digest()
        peer.send_line(vokpeer.verify_line(len(head) - 12345, b"", b"big.bin"))
        self.assertEqual(peer.read_line(), vokpeer.verify2_line(hashlib.sha1(head[:-12345]).digest()))
        self.assertEqual(peer.read_lines_for(1.0), [])
        peer.send_line(whole)
        self.assertEqual(peer.read_line(30), whole_digest)
        peer.send_line(b"VERIFYSTOP")

        # The connection ends mid-digest: the file is let go as a reception under way is.
        start_digest()
        peer.close()
        vok.wait_for_log("Error: Reception aborted. " + voktest.win_path(path), 20)
        peer = rh.reconnect(self, vok, inbox)
        self.assertEqual(rh.ask_dir(peer, b"\\big.bin")[2], size)
        peer.send_line(whole)
        self.assertEqual(peer.read_line(30), whole_digest)
        peer.send_line(b"VERIFYSTOP")

        # The file ends before the length asked while its digest runs: VERIFY2 1, nothing else.
        start_digest()
        os.truncate(path, size // 2)
        self.assertEqual(peer.read_line(30), b"VERIFY2 1")
        self.assertEqual(peer.read_lines_for(0.5), [])
        # Not held open: the file can be replaced at once.
        rh.send_file(self, peer, b"\\big.bin", b"new")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"new")

    def test_verify_gives_nothing_away_about_a_finished_file(self):
        vok, peer, inbox = rh.connected_receiver(self)
        rh.send_file(self, peer, b"\\secret.txt", b"hunter2")
        with open(os.path.join(inbox, "notes.txt"), "wb") as f:
            f.write(b"not from a peer")
        # Digests of growing prefixes would give the content away a byte at a time; neither a
        # received file nor one put there otherwise is digested, in either generation.
        for large in (True, False):
            if not large:
                peer.close()
                vok.disconnect()
                peer = rh.reconnect(self, vok, inbox, large=False)
            for name in (b"secret.txt", b"notes.txt"):
                for length in range(0, 8):
                    with self.subTest(large=large, name=name, length=length):
                        peer.send_line(vokpeer.verify_line(length, b"", name, large))
                        self.assertEqual(peer.read_line(), b"VERIFY2 1")
        # The same bytes as a partial file, carrying BaseTime, are digested.
        stamp_base_time(peer, os.path.join(inbox, "secret.txt"))
        peer.send_line(vokpeer.verify_line(3, b"", b"secret.txt", large=False))
        self.assertEqual(peer.read_line(), vokpeer.verify2_line(hashlib.sha1(b"hun").digest()))

    def test_resume_continues_a_partial_file(self):
        vok, peer, inbox = rh.connected_receiver(self)
        data = pattern(1000000)
        path = os.path.join(inbox, "resume.bin")
        rh.create(peer, len(data), b"\\resume.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:300000])
        voktest.wait_until(lambda: os.path.getsize(path) == 300000, 10, message="partial bytes not written")
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        peer.close()
        vok.wait_for_log("-" * 77)

        peer = rh.reconnect(self, vok, inbox)
        # The interrupted file carries VOK's BaseTime, which marks it as resumable.
        self.assertEqual(rh.ask_dir(peer, b"\\resume.bin"), (1, base_time, 300000, 0x20))
        peer.send_line(vokpeer.verify_line(300000, b"", b"resume.bin"))
        self.assertEqual(peer.read_line(), vokpeer.verify2_line(hashlib.sha1(data[:300000]).digest()))
        peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, len(data), 300000,
                                           b"", b"resume.bin"))
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        vok.wait_for_log("Reception resumed. " + voktest.win_path(path))
        peer.send_data(data[300000:])
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(os.stat(path).st_mtime_ns, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100)

        # An offset equal to the size is refused without a reply.
        peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, len(data), len(data),
                                           b"", b"resume.bin"))
        self.assertTrue(peer.wait_closed(10))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)


if __name__ == "__main__":
    voktest.main()
