"""A peer that resets one of the two connections (TCP RST) and leaves the other open and
quiet: right after the handshake in both roles, in every state of VOK's sender and of its
receiving side, with nothing unread and (but while file data streams) nothing to send. Each
time VOK must notice it alone, log the aborted file as for any end, close the other
connection and return to idle at once; nothing else will happen to tell it.

Bounded: about 60 s on this machine; every wait has its own timeout."""

import os
import socket
import struct

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import voktest

MIB = 1 << 20
CHANNELS = ("command", "data")


def reset_one(peer, channel):
    """Resets the peer's command or data connection; the other stays open."""
    sock = getattr(peer, channel)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()
    setattr(peer, channel, None)


def answer_request(vok, peer, base_time=sh.PEER_BASE_TIME):
    """Lets VOK send its connection request to the listening peer and completes the handshake."""
    peer.listen()
    vok.connect("127.0.0.1")
    peer.accept_command()
    peer.read_handshake()
    peer.accept_data()
    peer.handshake(base_time=base_time, read=False)
    vok.wait_connected()
    return peer


class PeerResets(voktest.VokTestCase):
    def assert_ended_alone(self, vok, peer, before, aborted_line=None, aborted=0, under_way=True):
        """VOK returns to idle although the peer's other connection stays open and quiet, and
        closes that connection itself."""
        relh.wait_idle(vok, 5)
        lines = vok.log_lines()[before:]
        self.assertEqual(lines.count(voktest.SEPARATOR), 1, lines)
        # Something was under way: one line says the connection was lost. After an idle
        # connection, a reset that Wine reports as a close ends as a peer's Disconnect does.
        losses = [line for line in lines if line.startswith("Connection lost: ")]
        self.assertEqual(len(losses), 1 if under_way else len(losses[:1]), lines)
        if aborted_line:
            self.assertEqual(lines.count(aborted_line), aborted, lines)
        other = peer.command if peer.command is not None else peer.data
        other.settimeout(5)
        try:
            while other.recv(1 << 16):
                pass
        except ConnectionResetError:
            pass
        except socket.timeout:
            self.fail("VOK left the other connection open")
        peer.close()

    def test_after_the_handshake_in_both_roles(self):
        for role in ("waiting", "requesting"):
            for channel in CHANNELS:
                with self.subTest(role=role, channel=channel):
                    vok = self.start_vok("%s-%s" % (role, channel))
                    vok.set_save_to(self.folder("in", role, channel))
                    if role == "waiting":
                        peer = sh.connect_receiver(self, vok)
                    else:
                        peer = answer_request(vok, self.peer())
                    before = len(vok.log_lines())
                    reset_one(peer, channel)
                    self.assert_ended_alone(vok, peer, before, under_way=False)
                    vok.stop()

    def test_in_every_sender_state(self):
        vok, peer = sh.connected_sender(self)
        for state, (size, aborted) in sh.HELD_STATES.items():
            local = os.path.join(self.folder("out", state), "f.bin")
            relh.write(local, os.urandom(min(size, MIB)) * max(1, size // MIB))
            path = voktest.win_path(local)
            for channel in CHANNELS:
                with self.subTest(state=state, channel=channel):
                    if peer is None:
                        peer = sh.reconnect_receiver(self, vok)
                    before = len(vok.log_lines())
                    vok.queue(local)
                    sh.hold_sender(self, vok, peer, local, state)
                    reset_one(peer, channel)
                    ended, peer = peer, None
                    self.assert_ended_alone(vok, ended, before, "Error: Transmission aborted. " + path, aborted)
                    self.assertEqual(vok.send_list, [path])

    def test_in_every_receiving_state(self):
        vok, peer, inbox = rh.connected_receiver(self)
        for state, aborted in rh.HELD_STATES.items():
            for channel in CHANNELS:
                with self.subTest(state=state, channel=channel):
                    if peer is None:
                        peer = rh.reconnect(self, vok, inbox)
                    name = ("%s-%s.bin" % (state, channel)).replace(" ", "_")
                    target = voktest.win_path(os.path.join(inbox, name))
                    before = len(vok.log_lines())
                    rh.hold_receiver(self, peer, inbox, b"\\" + name.encode(), os.urandom(2 * MIB), state)
                    reset_one(peer, channel)
                    ended, peer = peer, None
                    self.assert_ended_alone(vok, ended, before, "Error: Reception aborted. " + target, aborted,
                                            under_way=state != "completed")

    def test_requesting_sender_waiting_for_close(self):
        local = os.path.join(self.folder("out"), "f.bin")
        relh.write(local, os.urandom(3000))
        path = voktest.win_path(local)
        for channel in CHANNELS:
            with self.subTest(channel=channel):
                vok = self.start_vok("sender-" + channel)
                vok.set_save_to(self.folder("in", channel))
                peer = answer_request(vok, self.peer())
                before = len(vok.log_lines())
                vok.queue(local)
                sh.hold_sender(self, vok, peer, local, "AwaitClose")
                reset_one(peer, channel)
                self.assert_ended_alone(vok, peer, before, "Error: Transmission aborted. " + path, 0)
                vok.stop()


if __name__ == "__main__":
    voktest.main()
