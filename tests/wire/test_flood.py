"""A peer that floods the command channel with lines that each read a full folder: the user's
Disconnect ends the connection at once, however many lines are still on their way. (The
window's answer time and the order of the replies during floods are tested with the attacks
in test_attacks_resume_flood.)"""

import os
import threading
import time

import receive_helpers as rh
import reliability_helpers as relh
import vokpeer
import voktest

# Each DIR of a missing name makes VOK read the folder: the more files, the dearer the line.
FOLDER_FILES = 3000


class Flood:
    """Sends the lines in one go from a thread of its own and collects VOK's replies in
    another (a peer that stopped reading them would be disconnected)."""

    def __init__(self, peer, lines, replies_expected):
        self.peer = peer
        self.payload = b"".join(line + b"\0" for line in lines)
        self.expected = replies_expected
        self.replies = []
        self.error = None
        self.sender = threading.Thread(target=self._send, daemon=True)
        self.reader = threading.Thread(target=self._read, daemon=True)

    def _send(self):
        try:
            self.peer.send_raw(self.payload)
        except OSError as error:
            self.error = error

    def _read(self):
        try:
            while len(self.replies) < self.expected:
                self.replies.append(self.peer.read_line(timeout=60))
        except Exception as error:  # noqa: BLE001 - reported by the test
            self.error = error

    def start(self):
        self.sender.start()
        self.reader.start()
        return self

    def running(self):
        return self.reader.is_alive()

    def join(self, timeout=120):
        self.sender.join(timeout)
        self.reader.join(timeout)


class CommandFlood(voktest.VokTestCase):
    def fill_folder(self, inbox):
        for i in range(FOLDER_FILES):
            with open(os.path.join(inbox, "f%05d.dat" % i), "wb"):
                pass

    def test_disconnect_works_during_a_flood(self):
        vok, peer, inbox = rh.connected_receiver(self)
        self.fill_folder(inbox)
        lines = [vokpeer.dir_line(b"", b"missing%05d.dat" % i) for i in range(14000)]
        flood = Flood(peer, lines, len(lines)).start()
        voktest.wait_until(lambda: len(flood.replies) > 100, 30, message="no replies to the flood")
        started = time.monotonic()
        vok.disconnect()
        relh.wait_idle(vok, 5)
        self.assertLess(time.monotonic() - started, 2.0)
        flood.join(10)
        self.assertFalse(flood.running(), "the connection stayed after Disconnect")
        self.assertLess(len(flood.replies), len(lines))


if __name__ == "__main__":
    voktest.main()
