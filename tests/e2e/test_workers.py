"""File data moved by worker threads while the window thread decides: a scripted peer stops,
aborts, resets or changes things in the middle of a large file, when a worker is certainly
the one reading the socket and writing the file (or reading the file and sending it). Each
time the exact log lines and bytes, the partial file stamped with BaseTime, and a window that
still answers.

Bounded: about 40 s on this machine; every wait has its own timeout."""

import os
import socket
import struct
import threading
import time

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

MIB = 1 << 20


class Streamer:
    """Sends the data in a thread of its own, as fast as VOK takes it, until it is all sent or
    the connection ends."""

    def __init__(self, peer, data):
        self.thread = threading.Thread(target=self._run, args=(peer.data, data), daemon=True)
        self.thread.start()

    @staticmethod
    def _run(sock, data):
        try:
            sock.sendall(data)
        except OSError:
            pass

    def join(self, timeout=20):
        self.thread.join(timeout)


def wait_size(test, path, at_least, timeout=30):
    deadline = time.monotonic() + timeout
    while not (os.path.exists(path) and os.path.getsize(path) >= at_least):
        test.assertLess(time.monotonic(), deadline, "%s did not reach %d bytes" % (path, at_least))
        time.sleep(0.005)


def mtime_filetime(path):
    return os.stat(path).st_mtime_ns // 100 + vokpeer.UNIX_EPOCH_FILETIME


class ReceivingWorker(voktest.VokTestCase):
    SIZE = 256 * MIB

    def start_file(self, peer, inbox, name):
        rh.create(peer, self.SIZE, b"\\" + name.encode())
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        return os.path.join(inbox, name)

    def test_stopped_during_its_writes(self):
        # how the file is cut off; the same VOK waits again after each, until it quits
        vok, inbox = None, None
        for how in ("disconnect", "reset", "quit"):
            with self.subTest(how=how):
                vok, peer, inbox = rh.connected_receiver(self, vok=vok, inbox=inbox)
                target = self.start_file(peer, inbox, "cut-%s.bin" % how)
                base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
                # Half the announced size, so that the file cannot be complete when it stops.
                streamer = Streamer(peer, b"\x5a" * (self.SIZE // 2))
                wait_size(self, target, 8 * MIB)
                started = time.monotonic()
                if how == "disconnect":
                    vok.disconnect()
                elif how == "reset":
                    for sock in (peer.command, peer.data):
                        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    peer.close()
                else:
                    vok.key("message_line", ord("Q"), "ctrl")
                if how == "quit":
                    self.assertEqual(vok.wait_exit(10), 0)
                else:
                    relh.wait_idle(vok, 10)
                    self.assertLess(relh.ping(vok), 1000000)
                    lines = vok.log_lines()
                    self.assertEqual(lines[-3:-2], ["Error: Reception aborted. " + voktest.win_path(target)])
                    self.assertRegex(lines[-2], r"^Reception cut off: received 0 files, .*; 0 resumed, 1 failed\.$")
                    self.assertEqual(lines[-1], voktest.SEPARATOR)
                self.assertLess(time.monotonic() - started, 10)
                peer.close()
                streamer.join()
                held = os.path.getsize(target)
                self.assertLess(held, self.SIZE)
                self.assertEqual(mtime_filetime(target), base_time)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"\x5a" * held)

    def test_abort_at_while_the_data_flows(self):
        # ABORT AT after the bytes it names, or before them (the worker still takes them all)
        vok, peer, inbox = rh.connected_receiver(self)
        for order in ("after", "before"):
            with self.subTest(order=order):
                target = self.start_file(peer, inbox, "abort-%s.bin" % order)
                offset = 24 * MIB + 321
                if order == "before":
                    peer.send_line(vokpeer.abort_at_line(offset))
                streamer = Streamer(peer, b"\xa5" * offset)
                streamer.join()
                if order == "after":
                    wait_size(self, target, offset)
                    peer.send_line(vokpeer.abort_at_line(offset))
                self.assertEqual(peer.read_line(20), b"ABORT DONE")
                vok.wait_for_log("Error: Reception aborted. " + voktest.win_path(target))
                self.assertEqual(os.path.getsize(target), offset)
                self.assertEqual(mtime_filetime(target), vokpeer.filetime_from_words(*peer.vok_base_time))
                # The connection goes on: the next file arrives whole.
                name = "next-%s.bin" % order
                rh.send_file(self, peer, b"\\" + name.encode(), b"n" * (3 * MIB))
                self.assertEqual(relh.read(os.path.join(inbox, name)), b"n" * (3 * MIB))

    def test_full_volume_under_the_worker(self):
        volume = rh.SmallVolume(self.folder("volume"), 8 * MIB)
        self.addCleanup(volume.close)
        vok = self.start_vok("receiver")
        rh.set_save_to_drive(vok, volume.drive)
        vok.wait_for_connection()
        peer = self.peer().connect()
        peer.handshake()
        vok.wait_connected()
        size = 6 * MIB
        rh.create(peer, size, b"\\filling.bin")
        self.assertEqual(peer.read_line(), b"CREATE2 0")
        # Another writer leaves about 3 MiB of the volume: the worker's writes fail part-way.
        with open(os.path.join(volume.folder, "other"), "wb") as f:
            f.write(b"\0" * (volume.free() - 3 * MIB))
        peer.send_data(b"f" * size)
        self.assertEqual(peer.read_line(20), b"ABORT REQUEST")
        vok.wait_for_log("Error: Unable to write. R:\\filling.bin")
        self.assertEqual(peer.read_lines_for(1.0), [])
        peer.send_line(vokpeer.abort_at_line(size))
        self.assertEqual(peer.read_line(20), b"ABORT DONE")
        vok.wait_for_log("Error: Reception aborted. R:\\filling.bin")
        self.assertEqual(vok.log_lines().count("Error: Unable to write. R:\\filling.bin"), 1)
        digit, write_time, held, _ = rh.ask_dir(peer, b"\\filling.bin")
        self.assertEqual((digit, write_time), (1, vokpeer.filetime_from_words(*peer.vok_base_time)))
        self.assertGreater(held, MIB)
        self.assertLess(held, size)


class SendingWorker(voktest.VokTestCase):
    SIZE = 96 * MIB

    def start_file(self, name, data):
        vok, peer = sh.connected_sender(self)
        local = os.path.join(self.folder("out"), name)
        relh.write(local, data)
        vok.queue(local)
        sh.expect_dir(self, peer, local)
        peer.send_line(vokpeer.dir2_line(0))
        self.assertEqual(vokpeer.parse_file_line(peer.read_line())["size"], len(data))
        peer.send_line(vokpeer.create2_line(0))
        return vok, peer, local

    def read_to_abort_at(self, peer, data, taken):
        """After the peer has taken some bytes: the ABORT AT line names exactly the bytes VOK
        handed to the socket, and no byte follows them."""
        offset = int(peer.read_lines_until(b"ABORT AT ", 20)[-1][len(b"ABORT AT "):])
        self.assertGreaterEqual(offset, len(taken))
        taken += peer.read_data(offset - len(taken), 20)
        self.assertEqual(taken, data[:offset])
        self.assertEqual(peer.read_data_for(0.5), b"")
        return offset

    def test_abort_request_mid_stream(self):
        data = os.urandom(MIB) * (self.SIZE // MIB)
        vok, peer, local = self.start_file("asked.bin", data)
        taken = peer.read_data(5 * MIB, 20)
        peer.send_line(b"ABORT REQUEST")
        offset = self.read_to_abort_at(peer, data, taken)
        self.assertLess(offset, len(data))
        vok.wait_for_log("Error: Transmission aborted. " + voktest.win_path(local))
        peer.send_line(b"ABORT DONE")
        vok.wait_for(lambda: vok.send_list == [], 10)
        self.assertTrue(vok.visible("disconnect_button"))

    def test_file_shrinking_under_the_worker(self):
        data = os.urandom(MIB) * (self.SIZE // MIB)
        vok, peer, local = self.start_file("shrinks.bin", data)
        taken = peer.read_data(2 * MIB, 20)
        # The worker is held by the full socket well before this point.
        kept = 64 * MIB + 123
        os.truncate(local, kept)
        while True:
            more = peer.read_data_for(0.5)
            if not more:
                break
            taken += more
        offset = self.read_to_abort_at(peer, data, taken)
        self.assertLessEqual(offset, kept)
        path = voktest.win_path(local)
        vok.wait_for_log("Error: Unable to read. " + path)
        self.assertEqual(vok.log_lines()[-2:], ["Error: Unable to read. " + path,
                                                "Error: Transmission aborted. " + path])
        peer.send_line(b"ABORT DONE")
        vok.wait_for(lambda: vok.send_list == [], 10)


if __name__ == "__main__":
    voktest.main()
