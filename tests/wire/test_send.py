"""VOK sending to a scripted receiver: folder announcements and their order, DIR and CREATE in
both protocol generations, the data bytes, completion, resume verification and aborts."""

import hashlib
import os
import re
import stat

import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pattern(size, seed=1):
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


class SendFolderTest(voktest.VokTestCase):
    def send_tree(self, large):
        vok, peer = sh.connected_sender(self, large)
        top = self.folder("src", "top")
        write(os.path.join(top, "a.txt"), b"alpha\r\n")
        write(os.path.join(top, "read only.txt"), pattern(70000))
        os.chmod(os.path.join(top, "read only.txt"), stat.S_IREAD)
        write(os.path.join(top, ".hidden"), b"h")
        write(os.path.join(top, "sub", "s.txt"), b"in sub")
        os.makedirs(os.path.join(top, "empty"))
        vok.queue(top)

        # Every folder on the way to top, outermost first, and nothing else before the files.
        below = voktest.win_path(top)[2:]
        parts = below.split("\\")[1:]
        expected_mkdirs = ["\\" + "\\".join(parts[:i]) for i in range(1, len(parts) + 1)]
        mkdirs = []
        for _ in expected_mkdirs:
            line = peer.read_line()
            m = re.match(rb"MKDIR ([0-9A-F]+) (.*)$", line) if large else re.match(rb"MKDIR (.)(.*)$", line, re.S)
            self.assertIsNotNone(m, line)
            bits = int(m.group(1), 16) if large else vokpeer.attribute_from_character(m.group(1)[0])
            self.assertTrue(bits & 0x10, line)
            mkdirs.append(m.group(2).decode())
        self.assertEqual(mkdirs, expected_mkdirs)

        # Then the children in the order of the enumeration: files are asked about with DIR, the
        # sub-folders announced with every folder on their way; the sub-folder's file comes last.
        top_files = {os.path.join(top, n) for n in ("a.txt", "read only.txt", ".hidden")}
        sub_file = os.path.join(top, "sub", "s.txt")
        order = []
        announced = []
        attributes = {}
        while len(order) < 4:
            line = peer.read_line()
            if line.startswith(b"MKDIR "):
                announced.append(line)
                continue
            self.assertTrue(line.startswith(b"DIR "), line)
            path = next(p for p in top_files | {sub_file} if sh.remote_path(p) == line[4:])
            create = sh.receive_whole(self, peer, path, large)
            attributes[os.path.basename(path)] = create["attributes"]
            vok.wait_for_log("Transmission completed. " + voktest.win_path(path))
            order.append(path)
        self.assertEqual(set(order[:3]), top_files)
        self.assertEqual(order[3], sub_file)
        for folder in ("empty", "sub"):
            self.assertTrue(any(l.endswith(("\\".join([below, folder])).encode()) for l in announced),
                            (folder, announced))
        self.assertEqual(attributes["read only.txt"] & 0x01, 0x01)
        self.assertEqual(attributes["a.txt"] & 0x03, 0)
        self.assertEqual(attributes[".hidden"] & 0x02, 0x02)
        self.assertEqual(peer.read_lines_for(0.3), [])
        self.assertEqual(vok.send_list, [])
        os.chmod(os.path.join(top, "read only.txt"), stat.S_IREAD | stat.S_IWRITE)

    def test_folder_large_file_peer(self):
        self.send_tree(True)

    def test_folder_old_peer(self):
        self.send_tree(False)


class SendFileTest(voktest.VokTestCase):
    def test_old_create_line_fields(self):
        vok, peer = sh.connected_sender(self, large=False)
        path = os.path.join(self.folder("src"), "f.bin")
        write(path, pattern(1234))
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        line = peer.read_line()
        access, write_time = sh.file_filetimes(path)
        head = b"CREATE " + vokpeer.attribute_character(0x20)
        self.assertTrue(line.startswith(head + b" "), line)
        self.assertTrue(line.endswith(b" " + vokpeer.time_field(write_time, False) + b"       1234 " +
                                      sh.remote_path(path)), line)

    def test_empty_file_completes_when_close_comes_first(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "empty.txt")
        write(path, b"")
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        create = vokpeer.parse_file_line(peer.read_line())
        self.assertEqual(create["size"], 0)
        peer.send_lines(vokpeer.close_line(0), vokpeer.create2_line(0))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(path))
        self.assertEqual(peer.read_data_for(0.3), b"")

    def test_empty_file_whose_close_code_is_repeated_in_create2(self):
        """A receiver built to send an empty file's CLOSE code in CREATE2 too has created the
        file: the bits are warnings. Any other non-zero CREATE2 stays a failure."""
        vok, peer = sh.connected_sender(self)
        cases = [  # lines answering CREATE, the warnings logged, completed
            ([vokpeer.close_line(2), vokpeer.create2_line(2)], ["time stamp"], True),
            ([vokpeer.close_line(3), vokpeer.create2_line(3)], ["attributes", "time stamp"], True),
            ([vokpeer.close_line(1), vokpeer.create2_line(2)], [], False),
            ([vokpeer.create2_line(2)], [], False),
            ([vokpeer.close_line(8), vokpeer.create2_line(8)], [], False),
        ]
        for number, (answer, warnings, completed) in enumerate(cases):
            with self.subTest(answer=answer):
                path = os.path.join(self.folder("src"), "empty%d.txt" % number)
                write(path, b"")
                vok.queue(path)
                sh.expect_dir(self, peer, path)
                peer.send_line(vokpeer.dir2_line(0))
                self.assertEqual(vokpeer.parse_file_line(peer.read_line())["size"], 0)
                peer.send_lines(*answer)
                vok.wait_for(lambda: vok.send_list == [], 5)
                where = voktest.win_path(path)
                log = vok.log_lines()
                self.assertEqual("Transmission completed. " + where in log, completed, log[-4:])
                self.assertEqual("Warning: Unable to set time stamp. " + where in log, "time stamp" in warnings)
                self.assertEqual("Warning: Unable to set a file's attributes. " + where in log,
                                 "attributes" in warnings)
                failed = [line for line in log if line.startswith("Error: Unable to") and line.endswith(where)]
                self.assertEqual(len(failed), 0 if completed else 1, log[-4:])

    def test_missing_folder_is_announced_before_create(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src", "deep", "er"), "x.txt")
        write(path, b"xyz")
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(2))
        lines = peer.read_lines_until("CREATE ")
        folder = sh.remote_folder(path)
        parts = folder.split("\\")[1:]
        expected = ["\\" + "\\".join(parts[:i]) for i in range(1, len(parts) + 1)]
        self.assertEqual([re.sub(rb"^MKDIR [0-9A-F]+ ", b"", l).decode() for l in lines[:-1]], expected)
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(3), b"xyz")
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed.")

    def test_close_bits_are_warnings(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "w.txt")
        write(path, b"w")
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        peer.send_line(vokpeer.create2_line(0))
        peer.read_data(1)
        peer.send_line(vokpeer.close_line(3))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(path))
        log = vok.log()
        self.assertIn("Warning: Unable to set a file's attributes. " + voktest.win_path(path), log)
        self.assertIn("Warning: Unable to set time stamp. " + voktest.win_path(path), log)

    def test_clearing_the_list_during_a_file_keeps_what_was_dropped_since(self):
        vok, peer = sh.connected_sender(self)
        first = os.path.join(self.folder("src"), "first.bin")
        second = os.path.join(self.folder("src"), "second.bin")
        write(first, pattern(3000))
        write(second, pattern(10, 2))
        vok.queue(first)
        sh.expect_dir(self, peer, first)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        vok.clear_send_list()
        vok.wait_for(lambda: vok.send_list == [], 5)
        vok.queue(second)
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(3000), pattern(3000))
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(first))
        sh.expect_dir(self, peer, second)
        self.assertEqual(vok.send_list, [voktest.win_path(second)])


def sparse_file(path, head, held, tail):
    """Writes head, a hole up to held and tail behind it (a large file that costs no disk);
    returns the SHA-1 of its first held bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(head)
        f.seek(held)
        f.write(tail)
    sha = hashlib.sha1(head)
    zeros = bytes(16 << 20)
    left = held - len(head)
    while left:
        sha.update(zeros[:min(left, len(zeros))])
        left -= min(left, len(zeros))
    return sha.digest()


class SendResumeTest(voktest.VokTestCase):
    def start_resume(self, size, held, large=True):
        vok, peer = sh.connected_sender(self, large)
        path = os.path.join(self.folder("src"), "part.bin")
        data = os.urandom(size)
        write(path, data)
        vok.queue(path)
        self.answer_resume_candidate(peer, path, held, large)
        return vok, peer, path, data

    def start_sparse_resume(self, held, tail):
        """As start_resume, with a file whose first held bytes are mostly a hole (VOK's digest of
        them takes most of a second) and tail behind them; returns (vok, peer, path, the digest
        of the first held bytes)."""
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "part.bin")
        digest = sparse_file(path, os.urandom(1 << 20), held, tail)
        vok.queue(path)
        self.answer_resume_candidate(peer, path, held)
        return vok, peer, path, digest

    def answer_resume_candidate(self, peer, path, held, large=True):
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(1, sh.PEER_BASE_FILETIME, held, 0x20, large))
        count, where = vokpeer.parse_verify_line(peer.read_line(), large)
        self.assertEqual((count, where), (held, sh.remote_path(path)))

    def finish_resumed(self, vok, peer, path, rest, held, large=True):
        """RESUME at held, then the bytes behind it, rest."""
        resume = vokpeer.parse_file_line(peer.read_line(), large)
        self.assertEqual(resume["command"], "RESUME")
        self.assertEqual(resume["offset"], held)
        sh.check_file_fields(self, resume, path)
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(len(rest), 30), rest)
        self.assertEqual(peer.read_data_for(0.2), b"")
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission resumed. " + voktest.win_path(path))
        vok.wait_for_log("Transmission completed. " + voktest.win_path(path))

    def test_equal_digests_resume_at_the_receivers_size(self):
        for large in (True, False):
            with self.subTest(large=large):
                vok, peer, path, data = self.start_resume(300000, 100001, large)
                peer.send_line(vokpeer.verify2_line(vokpeer.sha1(data[:100001])))
                self.assertEqual(peer.read_line(), b"VERIFYSTOP")
                self.finish_resumed(vok, peer, path, data[100001:], 100001, large)
                self._stop_everything()
                self._voks, self._peers = [], []

    def test_different_digests_ask_for_this_file_only(self):
        vok, peer, path, data = self.start_resume(5000, 2000)
        peer.send_line(vokpeer.verify2_line(vokpeer.sha1(b"other")))
        self.assertEqual(peer.read_line(), b"VERIFYSTOP")
        vok.wait_for(vok.prompt_visible, 5)
        self.assertFalse(vok.enabled("all_files_box", "VOK_Prompt"))
        vok.choose(2)
        create = vokpeer.parse_file_line(peer.read_line())
        self.assertEqual(create["command"], "CREATE")
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(5000), data)
        peer.send_line(vokpeer.close_line(0))
        vok.wait_for_log("Transmission completed.")
        self.assertNotIn("Transmission resumed.", vok.log())

    def test_resume_now_does_not_wait_for_the_digests(self):
        # The local digest of 1 GiB takes most of a second on its threads: the click comes in
        # the middle of it, and the file is read on from the receiver's size all the same.
        held, tail = 1 << 30, os.urandom(3 << 20)
        vok, peer, path, _ = self.start_sparse_resume(held, tail)
        vok.wait_for(lambda: vok.visible("resume_now_button"), 5)
        self.assertEqual(vok.sending_line, "Verifying part.bin")
        vok.click("resume_now_button")
        self.assertEqual(peer.read_line(), b"VERIFYSTOP")
        self.finish_resumed(vok, peer, path, tail, held)

    def test_a_local_digest_cut_off_by_the_connection_is_made_again_whole(self):
        held, tail = 1 << 30, os.urandom(3 << 20)
        vok, peer, path, digest = self.start_sparse_resume(held, tail)
        vok.wait_for(lambda: vok.sending_line == "Verifying part.bin", 5)
        peer.close()
        vok.wait_for_log("Error: Transmission aborted. " + voktest.win_path(path), 20)
        voktest.wait_until(lambda: not vok.visible("disconnect_button"), 20, message="VOK did not return to idle")
        self.assertFalse(vok.visible("resume_now_button"))
        # The entry is still queued: the next connection asks about it again, and the new local
        # digest, equal to the receiver's, resumes the file.
        peer = sh.connect_receiver(self, vok)
        self.answer_resume_candidate(peer, path, held)
        peer.send_line(vokpeer.verify2_line(digest))
        self.assertEqual(peer.read_line(30), b"VERIFYSTOP")
        self.finish_resumed(vok, peer, path, tail, held)

    def test_receiver_verify_failure(self):
        vok, peer, path, data = self.start_resume(5000, 2000)
        peer.send_line(vokpeer.verify2_line(None))
        self.assertEqual(peer.read_line(), b"VERIFYSTOP")
        vok.wait_for_log("Error: Verify failed. part.bin")
        vok.wait_for(lambda: vok.send_list == [], 5)
        self.assertEqual(peer.read_lines_for(0.3), [])


class SendMalformedReplyTest(voktest.VokTestCase):
    def test_malformed_dir2_does_not_reuse_the_previous_entrys_file_data(self):
        """A DIR2 1 whose fields cannot be read ends the connection; the sender must not act on
        it with the size and time of the entry before, which made a resume candidate."""
        vok, peer = sh.connected_sender(self)
        first, second = (os.path.join(self.folder("src"), name) for name in ("first.bin", "second.bin"))
        write(first, pattern(5000))
        write(second, pattern(5000, 2))
        vok.queue(first)
        vok.queue(second)
        sh.expect_dir(self, peer, first)
        peer.send_line(vokpeer.dir2_line(1, sh.PEER_BASE_FILETIME, 2000, 0x20))
        self.assertTrue(peer.read_line().startswith(b"VERIFY "))
        peer.send_line(vokpeer.verify2_line(None))
        self.assertEqual(peer.read_line(), b"VERIFYSTOP")
        vok.wait_for_log("Error: Verify failed. first.bin")
        sh.expect_dir(self, peer, second)
        asked = len(peer.vok_lines)
        peer.send_line(b"DIR2 1 " + vokpeer.time_field(sh.PEER_BASE_FILETIME) + b" zz 20")
        self.assertTrue(peer.wait_closed(10))
        self.assertEqual(peer.vok_lines[asked:], [])
        relh.wait_idle(vok)
        self.assertNotIn("Error: Transmission aborted. " + voktest.win_path(second), vok.log_lines())
        self.assertEqual(vok.send_list, [voktest.win_path(second)])


class SendAbortTest(voktest.VokTestCase):
    def test_abort_request_names_the_bytes_handed_over(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "long.bin")
        data = pattern(64 << 20, 7)
        write(path, data)
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        peer.send_line(vokpeer.create2_line(0))
        got = peer.read_data(3 << 20)
        peer.send_line(b"ABORT REQUEST")
        line = peer.read_line()
        m = re.match(rb"ABORT AT (\d+)$", line)
        self.assertIsNotNone(m, line)
        offset = int(m.group(1))
        # Exactly the bytes VOK handed to its socket arrive, and they are the file's.
        self.assertGreaterEqual(offset, len(got))
        got += peer.read_data(offset - len(got), 20)
        self.assertEqual(got, data[:offset])
        self.assertEqual(peer.read_data_for(0.5), b"")
        vok.wait_for_log("Error: Transmission aborted. " + voktest.win_path(path))
        self.assertEqual(vok.send_list, [voktest.win_path(path)])
        peer.send_line(b"ABORT DONE")
        vok.wait_for(lambda: vok.send_list == [], 5)

    def test_abort_request_crossing_a_local_read_failure_is_the_same_abort(self):
        vok, peer = sh.connected_sender(self)
        path = os.path.join(self.folder("src"), "shrinks.bin")
        write(path, pattern(3 << 20))
        vok.queue(path)
        sh.expect_dir(self, peer, path)
        peer.send_line(vokpeer.dir2_line(0))
        peer.read_line()
        with open(path, "r+b") as f:
            f.truncate(100)
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_line(), b"ABORT AT 0")
        # The receiver's own write failure crossed VOK's ABORT AT on the wire.
        peer.send_line(b"ABORT REQUEST")
        peer.send_line(b"ABORT DONE")
        vok.wait_for(lambda: vok.send_list == [], 5)
        log = vok.log_lines()
        self.assertIn("Error: Unable to read. " + voktest.win_path(path), log)
        self.assertEqual(log.count("Error: Transmission aborted. " + voktest.win_path(path)), 1)
        # Still connected: the next line is answered.
        peer.send_line(vokpeer.echo_line(b"PEER", b"still there"))
        vok.wait_for_log("PEER>still there")
        self.assertTrue(vok.visible("disconnect_button"))
        self.assertNotEqual(log[-1], voktest.SEPARATOR)


class SendLargeFileTest(voktest.VokTestCase):
    def make_sparse(self):
        path = os.path.join(self.folder("src"), "five.bin")
        with open(path, "wb") as f:
            f.truncate(5 << 30)
        return path

    def test_old_peer_is_spared_files_of_4gb(self):
        vok, peer = sh.connected_sender(self, large=False)
        big = self.make_sparse()
        small = os.path.join(self.folder("src"), "small.txt")
        write(small, b"s")
        vok.queue(big)
        vok.queue(small)
        sh.expect_dir(self, peer, small)
        vok.wait_for_log("Unable to transmit, for the file %s exceeds 4GB." % voktest.win_path(big))
        self.assertNotIn("Error:", vok.log())

    def test_large_file_peer_gets_the_whole_size(self):
        vok, peer = sh.connected_sender(self, large=True)
        big = self.make_sparse()
        vok.queue(big)
        sh.expect_dir(self, peer, big)
        peer.send_line(vokpeer.dir2_line(0))
        create = vokpeer.parse_file_line(peer.read_line())
        self.assertEqual(create["size"], 5 << 30)
        self.assertIn(b" 140000000 ", create["fields"] + b" ")
        peer.send_line(vokpeer.create2_line(0))
        self.assertEqual(peer.read_data(1 << 20), bytes(1 << 20))
        peer.send_line(b"ABORT REQUEST")
        self.assertTrue(peer.read_line().startswith(b"ABORT AT "))
        peer.send_line(b"ABORT DONE")
        vok.wait_for(lambda: vok.send_list == [], 10)


if __name__ == "__main__":
    voktest.main()
