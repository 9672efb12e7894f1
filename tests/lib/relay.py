"""Someone in the middle of a trusted link (SECURE) between two real VOKs: Relay passes both
channels through, keeps every byte it saw (the capture), and on request damages the next
record of one channel and direction (a byte flipped, the record dropped, replayed, put after
the next one, cut short, or given a length beyond the limit). MitmRelay runs its own key
exchange with each side instead, as an attacker who holds both links would.

The side that connected (C) reaches the relay on 127.0.0.1, ports 9999 and 10000; the relay
connects to the same ports of the waiting side (W) at the target address. Records are found
as docs/secure-link.md writes them: 2-byte length, ciphertext and tag; on the command channel
from C after its OPEN line and from W after its SHARE line, on the data channel from the first
byte."""

import select
import socket
import struct
import threading
import time

import securepeer
import vokpeer

PORTS = {"command": vokpeer.COMMAND_PORT, "data": vokpeer.DATA_PORT}
SWITCH_LINES = {"cw": b"SECURE1 OPEN ", "wc": b"SECURE1 SHARE "}
KINDS = ("flip", "drop", "replay", "reorder", "cut", "long")


def listener(host, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    sock.listen(2)
    return sock


def accept(sock, timeout):
    ready, _, _ = select.select([sock], [], [], timeout)
    if not ready:
        raise vokpeer.PeerTimeout("no connection on port %d within %.1f s" % (sock.getsockname()[1], timeout))
    connection, _ = sock.accept()
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


def connect(host, port, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        try:
            sock = socket.create_connection((host, port), timeout=2)
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Stream:
    """One channel in one direction: the bytes seen, cut into clear lines and records, and the
    damage asked for the next record."""

    def __init__(self, channel, direction, rate=None):
        self.channel, self.direction, self.rate = channel, direction, rate
        self.clear = channel == "command"
        self.capture = bytearray()
        self.clear_lines = []
        self.pending = bytearray()
        self.records = 0        # records passed so far
        self.armed = None       # the damage for the next record
        self.held = None        # a record kept back to go after the next one
        self.damaged = threading.Event()
        self.cut = False        # the stream is to end now, inside a record

    def arm(self, kind):
        assert kind in KINDS, kind
        self.damaged.clear()
        self.armed = kind

    def _clear_part(self):
        out = bytearray()
        while self.clear and b"\0" in self.pending:
            end = self.pending.index(b"\0") + 1
            line = bytes(self.pending[:end])
            del self.pending[:end]
            out += line
            self.clear_lines.append(line[:-1])
            if line.startswith(SWITCH_LINES[self.direction]):
                self.clear = False
        return out

    def _damage(self, record):
        kind, self.armed = self.armed, None
        self.damaged.set()
        if kind == "flip":
            return record[:2] + bytes([record[2] ^ 0x40]) + record[3:]
        if kind == "drop":
            return b""
        if kind == "replay":
            return record + record
        if kind == "reorder":
            self.held = record
            return b""
        if kind == "cut":
            self.cut = True
            return record[:len(record) // 2]
        return struct.pack(">H", securepeer.MOST_PLAIN + 17) + record[2:]

    def feed(self, data):
        """The bytes to pass on for the bytes that came."""
        self.capture += data
        self.pending += data
        out = self._clear_part()
        while not self.clear and len(self.pending) >= 2 and not self.cut:
            length = struct.unpack(">H", self.pending[:2])[0]
            if len(self.pending) < 2 + length:
                break
            record = bytes(self.pending[:2 + length])
            del self.pending[:2 + length]
            self.records += 1
            if self.armed:
                out += self._damage(record)
            elif self.held is not None:
                out += record + self.held
                self.held = None
            else:
                out += record
        return bytes(out)


class Relay:
    """Passes C's connection on to W, channel by channel, with a Stream for each direction."""

    def __init__(self, target, listen_host="127.0.0.1", data_rate=None):
        self.target = target
        self.listen_host = listen_host
        self.data_rate = data_rate   # bytes a second on the data channel, None for no limit
        self.streams = {}
        self.sockets = []
        self.running = True
        self.listeners = {channel: listener(listen_host, port) for channel, port in PORTS.items()}
        # W takes its data channel only after its command channel, as C connects them.
        self.command_to_w = threading.Event()
        self.threads = [threading.Thread(target=self._serve, args=(channel,), daemon=True) for channel in PORTS]
        for thread in self.threads:
            thread.start()

    def stream(self, channel, direction):
        return self.streams[(channel, direction)]

    def capture(self):
        """Every byte that went through, of both channels in both directions."""
        return b"".join(bytes(stream.capture) for stream in self.streams.values())

    def _serve(self, channel):
        try:
            from_c = accept(self.listeners[channel], 60)
        except (vokpeer.PeerTimeout, OSError):
            return
        finally:
            self.listeners[channel].close()
        if channel == "data" and not self.command_to_w.wait(30):
            return
        to_w = connect(self.target, PORTS[channel])
        if channel == "command":
            self.command_to_w.set()
        self.sockets += [from_c, to_w]
        rate = self.data_rate if channel == "data" else None
        for direction, source, sink in (("cw", from_c, to_w), ("wc", to_w, from_c)):
            stream = Stream(channel, direction, rate)
            self.streams[(channel, direction)] = stream
            threading.Thread(target=self._pump, args=(stream, source, sink), daemon=True).start()

    def _pump(self, stream, source, sink):
        try:
            while self.running:
                ready, _, _ = select.select([source], [], [], 0.2)
                if not ready:
                    continue
                data = source.recv(16384 if stream.rate else 262144)
                if not data:
                    break
                sink.sendall(stream.feed(data))
                if stream.cut:
                    break
                if stream.rate:
                    time.sleep(len(data) / stream.rate)
        except OSError:
            pass
        for sock, how in ((sink, socket.SHUT_WR), (source, socket.SHUT_RD)):
            try:
                sock.shutdown(how)
            except OSError:
                pass

    def close(self):
        self.running = False
        for sock in self.sockets + list(self.listeners.values()):
            try:
                sock.close()
            except OSError:
                pass


class MitmRelay:
    """Plays W towards C and C towards W: passes the clear handshake on (each side's lines go in
    its own transcript), runs the key exchange with each side under its own keys and sends each
    its own proof, then says it is new to each. codes holds the code of each link; after_proof
    what each side sent once its proof was taken."""

    def __init__(self, target, crypto, listen_host="127.0.0.1"):
        self.crypto = crypto
        self.c_side = vokpeer.ScriptedPeer(host=listen_host).listen()
        self.target = target
        self.codes = {}
        self.after_proof = {"cw": b"", "wc": b""}
        self.error = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            self.c_side.accept(timeout=60)
            self.w_side = vokpeer.ScriptedPeer(host=self.target).connect()
            to_c = securepeer.SecurePeer(self.c_side, connecting=False, crypto=self.crypto)
            to_w = securepeer.SecurePeer(self.w_side, connecting=True, crypto=self.crypto)
            for _ in range(4):
                to_w.send_clear(to_c.read_clear())
            for _ in range(4):
                to_c.send_clear(to_w.read_clear())
            to_w.send_clear(b"SECURE1 COMMIT " + to_w.commitment().hex().encode())
            to_c.exchange_as_waiting()
            share = to_w.read_clear()
            fields = share.split()[2:]
            to_w.vok_share, to_w.vok_identity, to_w.vok_nonce = (bytes.fromhex(f.decode()) for f in fields)
            to_w.send_clear(b"SECURE1 OPEN " + to_w.values())
            to_w.derive(to_w.vok_share)
            self.codes = {"c": to_c.code, "w": to_w.code}
            for link, key in ((to_c, "cw"), (to_w, "wc")):
                link.send_line(b"SECURE1 PROOF " + link.proof().hex().encode())
            for link, key in ((to_c, "cw"), (to_w, "wc")):
                assert link.check_proof(link.read_line()), "a VOK's proof did not verify"
            # As a VOK met for the first time: each side asks its user about its own code.
            for link in (to_c, to_w):
                link.send_line(b"SECURE1 NEW")
            self.done.set()
            for link, key in ((to_c, "cw"), (to_w, "wc")):
                try:
                    while True:
                        self.after_proof[key] += link.read_line(timeout=15) + b"\0"
                except (vokpeer.PeerClosed, vokpeer.PeerTimeout, OSError):
                    pass
        except Exception as error:  # the test reads it
            self.error = error
            self.done.set()

    def close(self):
        self.c_side.close()
        if hasattr(self, "w_side"):
            self.w_side.close()


def reverse(direction):
    return "wc" if direction == "cw" else "cw"
