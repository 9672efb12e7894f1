"""VOK receiving onto a small volume (a tmpfs on a drive letter of its own): the free-space
check of CREATE at and one byte above the free space, and a write failure when the volume
fills, with its abort request and the synchronisation on the sender's ABORT AT."""

import os

import receive_helpers as rh
import reliability_helpers as relh
import vokpeer
import voktest


class ReceiveSmallVolume(voktest.VokTestCase):
    def setUp(self):
        super().setUp()
        self.volume = rh.SmallVolume(self.folder("volume"), 2 * 1024 * 1024)
        self.addCleanup(self.volume.close)
        self.vok = self.start_vok("receiver")
        rh.set_save_to_drive(self.vok, self.volume.drive)
        self.vok.wait_for_connection()
        self.peer = self.peer().connect()
        self.peer.handshake()
        self.vok.wait_connected()

    def test_free_space_check(self):
        free = self.volume.free()
        rh.create(self.peer, free + 1, b"\\toobig.bin")
        self.assertEqual(self.peer.read_line(), b"CREATE2 8")
        self.vok.wait_for_log("Error: Unable to create. R:\\toobig.bin")
        self.assertFalse(os.path.exists(os.path.join(self.volume.folder, "toobig.bin")))
        rh.create(self.peer, free, b"\\fits.bin")
        self.assertEqual(self.peer.read_line(), b"CREATE2 0")

    def test_write_failure_asks_for_abort_once(self):
        rh.create(self.peer, 1024 * 1024, b"\\filling.bin")
        self.assertEqual(self.peer.read_line(), b"CREATE2 0")
        # Another writer takes the rest of the volume meanwhile.
        relh.fill_volume(os.path.join(self.volume.folder, "other"))
        self.peer.send_data(b"a" * 300000)
        self.assertEqual(self.peer.read_line(), b"ABORT REQUEST")
        self.vok.wait_for_log("Error: Unable to write. R:\\filling.bin")
        # The sender keeps sending until it reacts; those bytes are only counted.
        self.peer.send_data(b"b" * 200000)
        self.assertEqual(self.peer.read_lines_for(1.0), [])
        self.peer.send_line(vokpeer.abort_at_line(500000))
        self.assertEqual(self.peer.read_line(), b"ABORT DONE")
        self.vok.wait_for_log("Error: Reception aborted. R:\\filling.bin")
        # The connection goes on, and the partial file keeps BaseTime so it can be resumed.
        digit, write_time, size, _ = rh.ask_dir(self.peer, b"\\filling.bin")
        self.assertEqual((digit, write_time), (1, vokpeer.filetime_from_words(*self.peer.vok_base_time)))
        self.assertLess(size, 300000)


if __name__ == "__main__":
    voktest.main()
