"""The trusted link (SECURE) for the scripted peer, written from docs/extensions.md (SECURE): the
commitment, the shares, the transcript of every clear byte, the keys, the six-digit code and
the records. Its crypto comes from tools/cryptopeer (our libgcrypt wrappers behind a line
protocol, one long-lived process under Wine), so no primitive is written here."""

import os
import select
import struct
import subprocess
import time

import vokpeer

LABELS = {
    "commit": b"VOK SECURE 1 commit",
    "transcript": b"VOK SECURE 1 transcript",
    "code": b"VOK SECURE 1 pairing code",
}
KEY_LABELS = {
    ("command", True): b"VOK SECURE 1 command from connecting",
    ("command", False): b"VOK SECURE 1 command from waiting",
    ("data", True): b"VOK SECURE 1 data from connecting",
    ("data", False): b"VOK SECURE 1 data from waiting",
}
MOST_PLAIN = 16384


class Crypto:
    """The cryptopeer coprocess: one request line in, one answer line out, hex both ways."""

    def __init__(self):
        self.process = subprocess.Popen([os.environ["VOK_WINE_RUN"], os.environ["VOK_CRYPTOPEER"]],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask_words(self, *words):
        text = " ".join(w if isinstance(w, str) else (w.hex() or "-") for w in words)
        self.process.stdin.write(text.encode() + b"\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().decode().split()

    def ask(self, *words):
        answer = self.ask_words(*words)
        if not answer or answer[0] != "ok":
            return None
        return [bytes.fromhex(a) if a != "-" else b"" for a in answer[1:]]

    def close(self):
        try:
            self.process.stdin.write(b"quit\n")
            self.process.stdin.close()
            self.process.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


def nonce(counter):
    return b"\0\0\0\0" + struct.pack(">Q", counter)


class Sealer:
    def __init__(self, crypto, key):
        self.crypto, self.key, self.counter = crypto, key, 0

    def record(self, text):
        """One record of 1 to 16,384 bytes of text."""
        header = struct.pack(">H", len(text) + 16)
        sealed = self.crypto.ask("seal", self.key, nonce(self.counter), header, text)[0]
        self.counter += 1
        return header + sealed

    def seal(self, data):
        return b"".join(self.record(data[i:i + MOST_PLAIN]) for i in range(0, len(data), MOST_PLAIN))


class Opener:
    def __init__(self, crypto, key):
        self.crypto, self.key, self.counter, self.pending = crypto, key, 0, bytearray()

    def feed(self, data):
        """The text of every whole record; None when one fails."""
        self.pending += data
        out = bytearray()
        while len(self.pending) >= 2:
            length = struct.unpack(">H", self.pending[:2])[0]
            if length <= 16 or length > MOST_PLAIN + 16:
                return None
            if len(self.pending) < 2 + length:
                break
            answer = self.crypto.ask("open", self.key, nonce(self.counter), bytes(self.pending[:2]),
                                     bytes(self.pending[2:2 + length]))
            if answer is None:
                return None
            self.counter += 1
            out += answer[0]
            del self.pending[:2 + length]
        return bytes(out)


class SecurePeer:
    """Runs the exchange on a ScriptedPeer whose clear handshake went through send_clear and
    read_clear (so that every clear byte is in the transcript), then talks in records."""

    def __init__(self, peer, connecting, crypto=None):
        self.peer, self.connecting = peer, connecting
        self.crypto = crypto or Crypto()
        self.own = bytearray()
        self.theirs = bytearray()
        self.x_secret, self.x_public = self.crypto.ask("x25519keys")
        self.id_seed, self.id_public = self.crypto.ask("edkeys")
        self.nonce = self.crypto.ask("random", "32")[0]
        self.lines = bytearray()  # opened command text not yet cut into lines

    # clear part
    def send_clear(self, *lines):
        data = b"".join(vokpeer._bytes(line) + b"\0" for line in lines)
        self.own += data
        self.peer.send_raw(data)

    def read_clear(self, timeout=10):
        line = self.peer.read_line(timeout)
        self.theirs += line + b"\0"
        return line

    def commitment(self, share=None, identity=None, nonce_value=None):
        return self.crypto.ask("sha256", LABELS["commit"] + (share or self.x_public) +
                               (identity or self.id_public) + (nonce_value or self.nonce))[0]

    def values(self):
        return b"%s %s %s" % (self.x_public.hex().encode(), self.id_public.hex().encode(), self.nonce.hex().encode())

    def derive(self, peer_share):
        c, w = (self.own, self.theirs) if self.connecting else (self.theirs, self.own)
        self.transcript = self.crypto.ask("sha256", LABELS["transcript"] + struct.pack(">Q", len(c)) + bytes(c) +
                                          struct.pack(">Q", len(w)) + bytes(w))[0]
        shared = self.crypto.ask("x25519", self.x_secret, peer_share)[0]
        keys = {name: self.crypto.ask("hkdf", self.transcript, shared, label, "32")[0]
                for name, label in KEY_LABELS.items()}
        mine, theirs = self.connecting, not self.connecting
        self.command_out = Sealer(self.crypto, keys[("command", mine)])
        self.command_in = Opener(self.crypto, keys[("command", theirs)])
        self.data_out = Sealer(self.crypto, keys[("data", mine)])
        self.data_in = Opener(self.crypto, keys[("data", theirs)])
        mac = self.crypto.ask("hmac", self.transcript, LABELS["code"])[0]
        self.code = "%06d" % (struct.unpack(">I", mac[:4])[0] % 1000000)

    def proof(self, from_connecting=None):
        side = self.connecting if from_connecting is None else from_connecting
        label = b"VOK SECURE 1 proof from " + (b"connecting" if side else b"waiting")
        return self.crypto.ask("sign", self.id_seed, self.id_public, label + self.transcript)[0]

    # the exchange, as the side that connected
    def exchange_as_connecting(self, timeout=10):
        self.send_clear(b"SECURE1 COMMIT " + self.commitment().hex().encode())
        share = self.read_clear(timeout)
        assert share.startswith(b"SECURE1 SHARE "), share
        fields = share.split()[2:]
        self.vok_share, self.vok_identity, self.vok_nonce = (bytes.fromhex(f.decode()) for f in fields)
        self.send_clear(b"SECURE1 OPEN " + self.values())
        self.derive(self.vok_share)

    def exchange_as_waiting(self, timeout=10):
        commit = self.read_clear(timeout)
        assert commit.startswith(b"SECURE1 COMMIT "), commit
        self.send_clear(b"SECURE1 SHARE " + self.values())
        opened = self.read_clear(timeout)
        assert opened.startswith(b"SECURE1 OPEN "), opened
        fields = opened.split()[2:]
        self.vok_share, self.vok_identity, self.vok_nonce = (bytes.fromhex(f.decode()) for f in fields)
        self.derive(self.vok_share)

    # records on the command channel
    def send_line(self, line):
        self.peer.send_raw(self.command_out.seal(vokpeer._bytes(line) + b"\0"))

    def send_record_bytes(self, data):
        self.peer.send_raw(data)

    def read_line(self, timeout=10):
        deadline = time.monotonic() + timeout
        while b"\0" not in self.lines:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.peer.command], [], [], max(0.0, remaining))
            if not ready:
                raise vokpeer.PeerTimeout("no record line within %.1f s" % timeout)
            chunk = self.peer.command.recv(65536)
            if not chunk:
                raise vokpeer.PeerClosed("VOK closed the command channel")
            text = self.command_in.feed(chunk)
            if text is None:
                raise AssertionError("a record from VOK did not open")
            self.lines += text
        index = self.lines.index(b"\0")
        line = bytes(self.lines[:index])
        del self.lines[:index + 1]
        return line

    def check_proof(self, line):
        assert line.startswith(b"SECURE1 PROOF "), line
        label = b"VOK SECURE 1 proof from " + (b"waiting" if self.connecting else b"connecting")
        signature = bytes.fromhex(line.split()[2].decode())
        return self.crypto.ask_words("verify", self.vok_identity, label + self.transcript, signature) == ["ok", "1"]

    # records on the data channel
    def send_data(self, data):
        self.peer.data.sendall(self.data_out.seal(data))

    def read_data(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        out = bytearray()
        while len(out) < count:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.peer.data], [], [], max(0.0, remaining))
            if not ready:
                raise vokpeer.PeerTimeout("got %d of %d data bytes" % (len(out), count))
            chunk = self.peer.data.recv(1 << 20)
            if not chunk:
                raise vokpeer.PeerClosed("VOK closed the data channel")
            text = self.data_in.feed(chunk)
            if text is None:
                raise AssertionError("a data record from VOK did not open")
            out += text
        return bytes(out)
