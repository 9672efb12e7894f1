"""Faults that the hostile-peer and fault tests found, each kept as a small fixture."""

import os

import receive_helpers as rh
import reliability_helpers as relh
import vokpeer
import voktest


class PathOfTheFileBeingReceived(voktest.VokTestCase):
    """DIR and MKDIR answered while a file is being received used to replace the path of
    that file: its completion then set the attributes of the file or folder the DIR had
    named, and the completion and abort lines named that path."""

    def test_dir_and_mkdir_in_the_middle_of_a_file(self):
        vok, peer, inbox = rh.connected_receiver(self)
        other = os.path.join(inbox, "other.txt")
        relh.write(other, b"someone else's file")
        os.utime(other, ns=(0, 1500000000 * 10 ** 9))
        data = os.urandom(10000)
        rh.create(peer, len(data), b"\\f.bin", attributes=0x23)
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:5000])
        self.assertEqual(rh.ask_dir(peer, b"\\other.txt")[0], 1)
        peer.send_line(vokpeer.mkdir_line(0x12, b"\\made"))
        self.assertEqual(rh.ask_dir(peer, b"\\nothere\\x")[0], 2)
        peer.send_data(data[5000:])
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        target = os.path.join(inbox, "f.bin")
        vok.wait_for_log("Reception completed. " + voktest.win_path(target))
        self.assertEqual(relh.read(target), data)
        self.assertEqual(rh.dos_attributes(target), 0x03)
        self.assertEqual(os.stat(target).st_mtime_ns, (rh.WRITE - vokpeer.UNIX_EPOCH_FILETIME) * 100)
        self.assertEqual(rh.dos_attributes(other), 0)
        self.assertEqual(rh.dos_attributes(os.path.join(inbox, "made")), 0x02)

        # Cut off after a DIR: the aborted file is named, and keeps BaseTime for resuming.
        rh.create(peer, len(data), b"\\g.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[:3000])
        self.assertEqual(rh.ask_dir(peer, b"\\other.txt")[0], 1)
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        peer.close()
        relh.wait_idle(vok)
        partial = os.path.join(inbox, "g.bin")
        self.assertIn("Error: Reception aborted. " + voktest.win_path(partial), vok.log_lines())
        self.assertEqual(os.stat(partial).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)
        self.assertEqual(os.stat(other).st_mtime_ns, 1500000000 * 10 ** 9)


class ResumeBeyondThePartialFile(voktest.VokTestCase):
    """A RESUME whose offset lay past the end of the partial file was accepted: the bytes in
    between stayed zeros and the file was reported complete."""

    def test_offset_past_the_end_is_refused_and_the_true_offset_works(self):
        vok, peer, inbox = rh.connected_receiver(self)
        data = os.urandom(20000)
        partial = os.path.join(inbox, "part.bin")
        relh.write(partial, data[:5000])
        # A partial file carries VOK's BaseTime; only such a file is resumed.
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        os.utime(partial, ns=(os.stat(partial).st_atime_ns, (base_time - vokpeer.UNIX_EPOCH_FILETIME) * 100))
        peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, len(data), 10000, b"", b"part.bin"))
        self.assertEqual(peer.read_line(), b"CREATE2 16")
        vok.wait_for_log("Error: Unable to update. " + voktest.win_path(partial))
        self.assertEqual(relh.read(partial), data[:5000])
        # At its true end the same file resumes and completes.
        peer.send_line(vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, len(data), 5000, b"", b"part.bin"))
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        peer.send_data(data[5000:])
        self.assertEqual(peer.read_line(), b"CLOSE 0")
        self.assertEqual(relh.read(partial), data)


if __name__ == "__main__":
    voktest.main()
