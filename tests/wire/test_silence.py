"""A peer that goes silent in the middle of a transfer, as one whose cable was pulled or whose
PC fell asleep: VOK gives the connection up after 30 seconds without a byte, says so in one
line, keeps the partial file for resuming and keeps the entry queued. Waits that may rightly
last (a quiet connection with nothing to send, a digest being computed, the user's answer to
the existing-file prompt) are not cut.

The cases run side by side, one VOK and one scripted peer each, every peer listening on an
address of its own, so the whole test lasts about one silence. Bounded: about 60 s."""

import os
import re
import time

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

MIB = 1 << 20
SILENCE = 30


def requested_by(test, name, address):
    """A VOK that sends its connection request to a scripted peer listening on the address."""
    vok = test.start_vok(name)
    inbox = test.folder(name + "-inbox")
    vok.set_save_to(inbox, use_peer_folder=False)
    peer = test.peer()
    peer.host = address
    peer.listen()
    vok.connect(address)
    peer.accept_command()
    peer.read_handshake()
    peer.accept_data()
    peer.handshake(base_time=sh.PEER_BASE_TIME, read=False)
    vok.wait_connected()
    return vok, peer, inbox


def loss_lines(vok):
    return [line for line in vok.log_lines() if line.startswith("Connection lost: ")]


class Silence(voktest.VokTestCase):
    def test_a_silent_peer_is_given_up_and_rightful_waits_are_not(self):
        cases = {}

        # Receiving: the sender announced 2 MiB and sent a third of it.
        vok, peer, inbox = requested_by(self, "receiving", "127.0.0.11")
        data = os.urandom(2 * MIB)
        sent = rh.hold_receiver(self, peer, inbox, b"\\part.bin", data, "receiving")
        target = os.path.join(inbox, "part.bin")
        cases["receiving"] = (vok, peer, time.monotonic())

        # Sending: the receiver took the first MiB and reads no more.
        vok2, peer2, _ = requested_by(self, "sending", "127.0.0.12")
        local = os.path.join(self.folder("out"), "big.bin")
        relh.write(local, os.urandom(MIB) * 48)
        vok2.queue(local)
        sh.hold_sender(self, vok2, peer2, local, "SendingData")
        cases["sending"] = (vok2, peer2, time.monotonic())

        # Rightful waits: nothing to send, a digest awaited, the prompt open.
        quiet, quiet_peer, _ = requested_by(self, "quiet", "127.0.0.13")
        verifying, verifying_peer, _ = requested_by(self, "verifying", "127.0.0.14")
        small = os.path.join(self.folder("small"), "f.bin")
        relh.write(small, os.urandom(3000))
        verifying.queue(small)
        sh.hold_sender(self, verifying, verifying_peer, small, "Verifying")
        prompting, prompting_peer, _ = requested_by(self, "prompting", "127.0.0.15")
        prompting.queue(small)
        sh.hold_sender(self, prompting, prompting_peer, small, "AwaitChoice")
        waits_started = time.monotonic()

        for name, (vok_, peer_, started) in cases.items():
            with self.subTest(case=name):
                relh.wait_idle(vok_, SILENCE + 15)
                waited = time.monotonic() - started
                self.assertGreater(waited, SILENCE - 1)
                self.assertTrue(peer_.wait_closed(5), "VOK left the connection open")
        self.assertEqual(loss_lines(vok), [
            "Connection lost: nothing arrived for 30 seconds. Nothing is queued. Received %d%% of %s."
            % (sent // (len(data) // 100), voktest.win_path(target))])
        self.assertEqual(relh.read(target), data[:sent])
        base_time = vokpeer.filetime_from_words(*peer.vok_base_time)
        self.assertEqual(os.stat(target).st_mtime_ns // 100, base_time - vokpeer.UNIX_EPOCH_FILETIME)

        losses = loss_lines(vok2)
        self.assertEqual(len(losses), 1, losses)
        self.assertRegex(losses[0], r"^Connection lost: nothing arrived for 30 seconds\. "
                         r"1 entry is still queued and goes on after the next connection\. Handed \d+%% of %s to the connection\.$"
                         % re.escape(voktest.win_path(local)))
        self.assertEqual(vok2.send_list, [voktest.win_path(local)])

        remaining = SILENCE + 8 - (time.monotonic() - waits_started)
        if remaining > 0:
            time.sleep(remaining)
        for name, vok_ in (("quiet", quiet), ("verifying", verifying), ("prompting", prompting)):
            with self.subTest(case=name):
                self.assertTrue(vok_.visible("disconnect_button"), "%s: the connection was cut" % name)
                self.assertEqual(loss_lines(vok_), [])
        self.assertTrue(prompting.prompt_visible())


if __name__ == "__main__":
    voktest.main()
