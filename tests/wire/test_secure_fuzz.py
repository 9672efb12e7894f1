"""A hostile peer of the trusted link (SECURE): rounds of records on the command channel and
on the data channel (under a file being received) that are good but odd (one byte of text each,
the largest, cut into TCP pieces anywhere) or damaged in their length (beyond the limit, no
text, shortened), truncated by the end of the stream, or with a tag that cannot open (a bit
flipped in the text or the tag, the wrong counter, another channel's or direction's key, VOK's
own record sent back, a record of an earlier connection). A good round must arrive whole; a
damaged one must end the connection with the line naming its reason, nothing of its text in the
log, and the partial file holding only true bytes under VOK's BaseTime. VOK must stay alive,
answer its window and keep its memory bounded throughout.

Bounded: at most VOK_FUZZ_ROUNDS rounds (default 200) or VOK_FUZZ_SECONDS (default 150),
whichever ends first. The seed is printed; VOK_FUZZ_SEED replays a run."""

import os
import random
import socket
import struct
import sys
import time

import reliability_helpers as relh
import securepeer
import vokpeer
import voktest

FEATURES = "PIPELINE TOTALS OVERLAP CANCEL CONFIRM SECURE"
MOST = securepeer.MOST_PLAIN
REASONS = {
    "tag": "The encrypted link failed: a record was changed, forged, dropped, replayed or reordered.",
    "long": "The encrypted link failed: a record longer than the limit.",
    "empty": "The encrypted link failed: a record without text.",
    "cut": "The encrypted link failed: the connection ended inside a record.",
}
# Damage: the reason VOK must give.
DAMAGES = {
    "long": "long", "empty": "empty", "cut": "cut", "shortened": "tag", "flip text": "tag",
    "flip tag": "tag", "counter ahead": "tag", "counter behind": "tag", "other channel's key": "tag",
    "own direction's key": "tag", "reflected": "tag", "earlier connection": "tag",
}
GOOD = ("one byte a record", "largest records", "random pieces")


def pieces(rng, data, shape):
    """Text cut into the texts of records of the given shape."""
    if shape == "one byte a record":
        # The first few hundred bytes (each record costs the scripted peer a round trip).
        sizes = [1] * min(len(data), 300) + [MOST] * (len(data) // MOST + 1)
    elif shape == "largest records":
        sizes = [MOST] * (len(data) // MOST + 1)
    else:
        sizes = [rng.randrange(1, MOST + 1) for _ in range(len(data))]
    out, start = [], 0
    for size in sizes:
        if start >= len(data):
            break
        out.append(data[start:start + size])
        start += size
    return out


def send_cut_anywhere(rng, sock, data):
    """The bytes in writes of random size, down to one byte, so records arrive in pieces."""
    start = 0
    while start < len(data):
        size = rng.choice([1, 2, 3, 17, 100, 4096, 70000])
        sock.sendall(data[start:start + size])
        start += size


class SecureRecordFuzz(voktest.VokTestCase):
    def setenv(self, name, value=None):
        driver = self.make_vok("env").driver
        driver.call("setenv", driver.encode(name), *([driver.encode(value)] if value is not None else []))
        self.addCleanup(lambda: driver.call("setenv", driver.encode(name)))

    def connect(self):
        """A SecurePeer that connected, ran the exchange and sent its proof; VOK's proof read."""
        self.vok.wait_for_connection()
        peer = self.peer().connect()
        link = securepeer.SecurePeer(peer, connecting=True, crypto=self.crypto)
        link.send_clear(b"LARGEFILE", vokpeer.basetime_line(0x12345678, 0x01A2B3C4),
                        b"FEATURES PIPELINE TOTALS SECURE", vokpeer.hello_line("SPEER"))
        got = [link.read_clear() for _ in range(4)]
        self.base_time = vokpeer.filetime_from_words(*vokpeer.parse_basetime(got[1]))
        link.exchange_as_connecting()
        link.send_line(b"SECURE1 PROOF " + link.proof().hex().encode())
        # VOK's first record, kept whole for the reflection.
        came = b""
        while len(came) < 2 or len(came) < 2 + struct.unpack(">H", came[:2])[0]:
            came += peer.command.recv(65536)
        self.vok_record = came[:2 + struct.unpack(">H", came[:2])[0]]
        link.lines += link.command_in.feed(came)
        self.assertTrue(link.check_proof(link.read_line()))
        self.vok.wait_for_log("Encrypted link with SPEER", 15)
        return peer, link

    def damaged(self, rng, link, channel, damage, text):
        """The bytes of one damaged record of the text (for "cut": a record's first part)."""
        sealer = link.command_out if channel == "command" else link.data_out
        if damage == "long":
            return struct.pack(">H", rng.choice([MOST + 17, MOST + 100, 0xFFFF])) + text[:20]
        if damage == "empty":
            return struct.pack(">H", rng.randrange(0, 17)) + b"\0" * 16
        if damage in ("counter ahead", "counter behind"):
            saved = sealer.counter
            sealer.counter = saved + 1 if damage == "counter ahead" else max(saved - 1, 0) if saved else saved + 5
            record = sealer.record(text)
            sealer.counter = saved
            return record
        if damage in ("other channel's key", "own direction's key"):
            other = link.data_out if channel == "command" else link.command_out
            if damage == "own direction's key":
                other = link.command_in if channel == "command" else link.data_in
            record = securepeer.Sealer(self.crypto, other.key)
            record.counter = sealer.counter
            return record.record(text)
        if damage == "reflected":
            return self.vok_record
        if damage == "earlier connection":
            return self.earlier or sealer.record(text)[:-1] + b"\x55"
        record = bytearray(sealer.record(text))
        if damage == "cut":
            return bytes(record[:rng.randrange(1, len(record))])
        if damage == "shortened":
            shorter = rng.randrange(17, len(record) - 2)
            record[0:2] = struct.pack(">H", shorter)
        elif damage == "flip text":
            record[2 + rng.randrange(len(text))] ^= 1 << rng.randrange(8)
        else:
            record[-1 - rng.randrange(16)] ^= 1 << rng.randrange(8)
        return bytes(record)

    def test_rounds_of_odd_and_damaged_records_on_both_channels(self):
        seed = int(os.environ.get("VOK_FUZZ_SEED") or random.randrange(1 << 32))
        rounds = int(os.environ.get("VOK_FUZZ_ROUNDS", "200"))
        seconds = float(os.environ.get("VOK_FUZZ_SECONDS", "150"))
        print("fuzz seed %d (replay with VOK_FUZZ_SEED=%d)" % (seed, seed), file=sys.stderr, flush=True)
        rng = random.Random(seed)
        self.setenv("VOK_FEATURES", FEATURES)
        self.setenv("VOK_TRUST_NEW_PEERS", "1")
        self.crypto = securepeer.Crypto()
        self.addCleanup(self.crypto.close)
        inbox = self.folder("in")
        self.vok = self.start_vok("target")
        self.vok.set_save_to(inbox, use_peer_folder=False)
        memory = relh.MemoryBound(self.vok)
        self.earlier = None
        figures = {"good": 0, "damaged": 0, "command": 0, "data": 0}
        deadline = time.monotonic() + seconds
        n = 0
        while n < rounds and time.monotonic() < deadline:
            n += 1
            channel = rng.choice(["command", "data"])
            kind = rng.choice(GOOD + tuple(DAMAGES) * 2)
            if kind == "reflected" and channel == "data":
                kind = "flip tag"
            context = "round %d (%s, %s), seed %d" % (n, channel, kind, seed)
            figures[channel] += 1
            figures["good" if kind in GOOD else "damaged"] += 1
            peer, link = self.connect()
            mark = ("fzsecret%d" % n).encode()
            if channel == "command":
                self.command_round(rng, peer, link, kind, mark, context)
            else:
                self.data_round(rng, peer, link, kind, inbox, n, context)
            self.earlier = link.command_out.record(b"ECHO SPEER>" + mark + b"\0") if channel == "command" \
                else link.data_out.record(mark)
            self.assertTrue(self.vok.alive(), "VOK ended in " + context)
            self.assertLess(relh.ping(self.vok), 1000000, "VOK's window did not answer in 1 s in " + context)
            memory.check(context)
            peer.close()
            relh.wait_idle(self.vok, 15)
            relh.empty_folder(inbox)
        print("fuzz figures: %d rounds (%d good, %d damaged; %d on the command channel, %d on the data "
              "channel), memory %d..%d KiB; seed %d" % (n, figures["good"], figures["damaged"], figures["command"],
                                                     figures["data"], memory.first // 1024, memory.highest // 1024,
                                                     seed), file=sys.stderr, flush=True)
        self.assertGreaterEqual(n, min(rounds, 20))

    def command_round(self, rng, peer, link, kind, mark, context):
        # Lines of up to 8,000 bytes (VOK's longest is 8,191), a few at a time, so that lines
        # span records and records hold several lines.
        count = rng.randrange(1, 4)
        lines = [b"ECHO SPEER>%s-%dd %s\0" % (mark, i, b"x" * rng.randrange(0, 8000)) for i in range(count)]
        line = b"".join(lines)
        if kind in GOOD:
            records = b"".join(link.command_out.record(p) for p in pieces(rng, line, kind))
            send_cut_anywhere(rng, peer.command, records)
            for i in range(count):
                self.vok.wait_for_log("%s-%dd" % (mark.decode(), i), 20)
            return
        link.send_line(b"ECHO SPEER>before " + mark + b"b")
        self.vok.wait_for_log("before %sb" % mark.decode())
        peer.command.sendall(self.damaged(rng, link, "command", kind, line[:MOST]))
        if kind == "cut":
            peer.command.shutdown(socket.SHUT_WR)
        self.vok.wait_for_log(REASONS[DAMAGES[kind]], 20)
        self.assertTrue(peer.wait_closed(10), context)
        self.assertNotIn("%s-0d" % mark.decode(), self.vok.log(), context)

    def data_round(self, rng, peer, link, kind, inbox, n, context):
        data = os.urandom(rng.choice([3000, 40000, 300000, 1500000]))
        name = "f%d.bin" % n
        link.send_line(vokpeer.create_line(0x20, 0, 0, 0, len(data), "\\", name))
        self.assertEqual(link.read_line(), b"CREATE2 0", context)
        target = os.path.join(inbox, name)
        if kind in GOOD:
            records = b"".join(link.data_out.record(p) for p in pieces(rng, data, kind))
            send_cut_anywhere(rng, peer.data, records)
            self.assertTrue(link.read_line(timeout=20).startswith(b"CLOSE "), context)
            self.assertEqual(relh.read(target), data, context)
            return
        good = rng.randrange(0, len(data) - 1)
        peer.data.sendall(link.data_out.seal(data[:good]))
        peer.data.sendall(self.damaged(rng, link, "data", kind, data[good:good + MOST]))
        if kind == "cut":
            peer.data.shutdown(socket.SHUT_WR)
        self.vok.wait_for_log(REASONS[DAMAGES[kind]], 20)
        self.assertTrue(peer.wait_closed(10), context)
        relh.wait_idle(self.vok, 15)
        got = relh.read(target)
        # Good records' text at most (those in the damaged one's read may go with it), and
        # nothing of the damaged one.
        self.assertLessEqual(len(got), good, context)
        self.assertEqual(got, data[:len(got)], context)
        self.assertEqual(os.stat(target).st_mtime_ns // 100, self.base_time - vokpeer.UNIX_EPOCH_FILETIME, context)


if __name__ == "__main__":
    voktest.main()
