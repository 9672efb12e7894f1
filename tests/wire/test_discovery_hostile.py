"""Discovery against a hostile sender on the same network: datagrams out of form get no answer
and list nothing, a query gets one answer to its own address and port, never larger than the
query and a few a second per asker, a spoofed HERE only adds a line, a flood of 100,000
datagrams neither slows the window nor grows memory; and a UDP port 9999 taken by another
program is said once and leaves everything else working. The VOKs run on PCs of a small LAN
(lan_helpers); this script sends from the bridge's side, from addresses of its own."""

import os
import random
import re
import socket
import subprocess
import sys
import threading
import time

import lan_helpers as lan
import reliability_helpers as relh
import voktest

MAGIC = b"VOKFIND 1 "
PORT = 9999
BROADCAST = lan.SUBNET + "255"
# The addresses this side asks from, added to the bridge: the limits count per address.
ASKERS = [lan.SUBNET + str(n) for n in range(100, 132)]
ANSWERS_PER_ADDRESS = 4   # docs/extensions.md, Discovery: "Answering"
ANSWERS_PER_SECOND = 32
WINDOW_LIMIT_US = 20000
QUIET = 0.4   # how long an answer that should not come is waited for, after one that came

WM_COMMAND = 0x0111
LB_SETCURSEL = 0x0186
LBN_SELCHANGE = 1


def query(instance=0x5EED, size=400):
    return (MAGIC + b"QUERY %016X\n" % instance).ljust(size, b"\0")


def here(name, instance, fields=b"W 9999 10000 -"):
    return MAGIC + b"HERE %016X " % instance + fields + b" " + name + b"\n"


def udp(address, port=0, broadcast=False):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if broadcast:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind((address, port))
    return sock


def received(sock, first_timeout, quiet=QUIET):
    """The datagrams that reach the socket: the first within first_timeout, then each further
    one within `quiet` of the one before."""
    out = []
    sock.settimeout(first_timeout)
    try:
        while True:
            out.append(sock.recvfrom(2048))
            sock.settimeout(quiet)
    except (socket.timeout, BlockingIOError):
        return out


def found(vok):
    # Two messages a line from another process: on a machine busy with other tests, reading 32
    # lines has taken longer than the driver's usual 20 s.
    items = vok.driver.call("items", vok.hwnd("found_list", "VOK_Connect"), timeout=90)
    return [vok.driver.decode(f) for f in items]


def p99(samples):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))] if ordered else 0


class Hostile(voktest.VokTestCase):
    def setUp(self):
        super().setUp()
        self.lan = lan.Lan(self)
        for address in ASKERS:
            lan.run("ip", "addr", "add", address + "/24", "dev", lan.BRIDGE, check=False)
        self.sockets = []
        self.folder_of = {}
        self.addCleanup(lambda: [s.close() for s in self.sockets])

    def socket(self, address, port=0, broadcast=False):
        sock = udp(address, port, broadcast)
        self.sockets.append(sock)
        return sock

    def pc(self, host_name):
        _, driver, address = self.lan.add_pc(host_name)
        vok = lan.vok_on(self, driver, host_name)
        self.folder_of[host_name] = self.folder("in-" + host_name)
        vok.set_save_to(self.folder_of[host_name])
        return vok, address

    def files_of(self, vok):
        """Every file below the VOK's program folder and its receiving folder, with its size."""
        out = {}
        for top in (vok.folder, self.folder_of[vok.name]):
            for folder, _, names in os.walk(top):
                for name in names:
                    path = os.path.join(folder, name)
                    out[path] = os.path.getsize(path)
        return out

    def test_out_of_form_queries_get_no_answer_and_a_query_one_answer_no_larger(self):
        watcher = self.socket("0.0.0.0", PORT, broadcast=True)
        vok, address = self.pc("vokpc-h")
        vok.wait_for_connection()
        # The waiting's announcement goes to all; after it, the port 9999 of this side hears
        # nothing, as answers go only to the asking port.
        announcement = received(watcher, 5)
        self.assertTrue(any(b" HERE " in d for d, _ in announcement), announcement)
        log_before = vok.log()

        bad = {
            "short": MAGIC + b"QUERY",
            "magic only": MAGIC,
            "over 512 bytes": query(size=513),
            "another magic": b"VOKFINE 1 QUERY %016X\n".ljust(400, b"\0") % 7,
            "another version": b"VOKFIND 2 QUERY %016X\n".ljust(400, b"\0") % 7,
            "instance short": (MAGIC + b"QUERY 0123456789ABCDE\n").ljust(400, b"\0"),
            "instance not hex": (MAGIC + b"QUERY 0123456789ABCDEX\n").ljust(400, b"\0"),
            "a field more": (MAGIC + b"QUERY 0123456789ABCDEF x\n").ljust(400, b"\0"),
            "lower case": (MAGIC + b"query 0123456789ABCDEF\n").ljust(400, b"\0"),
            "two blanks": (MAGIC + b"QUERY  0123456789ABCDEF\n").ljust(400, b"\0"),
            "a HERE is no query": here(b"x", 9).ljust(400, b"\0"),
        }
        askers = {case: self.socket(ASKERS[0]) for case in bad}
        for case, datagram in bad.items():
            askers[case].sendto(datagram, (address, PORT))
        # A good query from the same address, behind the bad ones: its answer comes after any
        # answer to them would have.
        sentinel = self.socket(ASKERS[0])
        sentinel.sendto(query(size=512), (address, PORT))
        answers = received(sentinel, 5)
        self.assertEqual(len(answers), 1, answers)
        answer, source = answers[0]
        self.assertEqual(source, (address, PORT))
        self.assertRegex(answer, rb"^VOKFIND 1 HERE [0-9A-F]{16} W 9999 10000 - vokpc-h\n$")
        for case, sock in askers.items():
            self.assertEqual(received(sock, 0.05), [], case)
        here_length = len(answer)

        # One query of each size from an address of its own: answered only when the answer fits.
        sizes = [len(query(size=0)), here_length - 1, here_length, here_length + 1, 400, 512]
        askers = [self.socket(ASKERS[1 + i]) for i in range(len(sizes))]
        for sock, size in zip(askers, sizes):
            sock.sendto(query(size=size), (address, PORT))
        for sock, size in zip(askers, sizes):
            answers = received(sock, 3 if size >= here_length else QUIET)
            self.assertEqual(len(answers), 1 if size >= here_length else 0, (size, answers))
            for datagram, _ in answers:
                self.assertLessEqual(len(datagram), size)
        self.assertEqual(received(watcher, QUIET), [], "an answer went to port 9999 of the asker")
        self.assertEqual(vok.log(), log_before, "discovery logged what it received")

    def test_a_few_answers_a_second_per_asker_and_in_all(self):
        vok, address = self.pc("vokpc-h")
        vok.wait_for_connection()
        # One address asking from 20 ports at once.
        askers = [self.socket(ASKERS[0]) for _ in range(20)]
        for sock in askers:
            sock.sendto(query(), (address, PORT))
        counts = [len(received(sock, 1.0)) for sock in askers]
        self.assertEqual(sum(counts), ANSWERS_PER_ADDRESS, counts)
        # The second of that limit passes before many addresses ask, two queries each.
        time.sleep(1.1)
        askers = [self.socket(a) for a in ASKERS for _ in range(2)]
        started = time.monotonic()
        for sock in askers:
            sock.sendto(query(), (address, PORT))
        self.assertLess(time.monotonic() - started, 0.5)
        counts = [len(received(sock, 0.5, quiet=0.05)) for sock in askers]
        self.assertEqual(sum(counts), ANSWERS_PER_SECOND, counts)

    def test_out_of_form_heres_list_nothing_and_a_spoofed_one_only_adds_a_line(self):
        vok, address = self.pc("vokpc-h")
        # Whatever a HERE says, nothing connects to this side: its TCP ports are watched.
        traps = []
        for port in (9999, 10000):
            trap = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            trap.bind(("0.0.0.0", port))
            trap.listen(4)
            trap.settimeout(0.05)
            traps.append(trap)
            self.addCleanup(trap.close)
        vok.open_connect_dialog()
        log_before = vok.log()
        files_before = self.files_of(vok)
        names = {
            "control character": b"a\x01b", "carriage return": b"a\rb", "tab": b"a\tb", "escape": b"pc\x1b",
            "device name": b"CON", "device name with extension": b"lpt1.txt", "console": b"CONIN$",
            "device with blank": b"nul .txt", "dots": b"..", "dots and blank": b". .", "three dots": b"...",
            "colon": b"a:b", "backslash": b"a\\b", "wildcard": b"a*b", "over-long": b"n" * 256, "blank": b" ",
        }
        bad = {"name " + case: here(name, 0x100 + i) for i, (case, name) in enumerate(names.items())}
        bad.update({
            "short": MAGIC + b"HERE",
            "over 512 bytes": here(b"big", 0x201).ljust(513, b"\0"),
            "another magic": here(b"magic", 0x202).replace(b"VOKFIND", b"VOKFINE"),
            "another version": here(b"version", 0x203).replace(b"VOKFIND 1", b"VOKFIND 9"),
            "port 0": here(b"port", 0x204, b"W 0 10000 -"),
            "port too big": here(b"port", 0x205, b"W 9999 65536 -"),
            "waiting word": here(b"waiting", 0x206, b"Y 9999 10000 -"),
            "fingerprint": here(b"finger", 0x207, b"W 9999 10000 abcd"),
            "no name": MAGIC + b"HERE %016X W 9999 10000 -\n" % 0x208,
        })
        sender = self.socket(lan.SUBNET + "1")
        for datagram in bad.values():
            sender.sendto(datagram, (address, PORT))
        sender.sendto(here(b"sentinel", 0x300), (address, PORT))
        voktest.wait_until(lambda: found(vok), 5, 0.05, "the good HERE was not listed")
        lines = found(vok)
        self.assertEqual([line.split()[:3] for line in lines], [["sentinel", lan.SUBNET + "1", "waiting"]], lines)

        # A spoofed HERE, as if a VOK waited here: one line more, and nothing else happens.
        sender.sendto(here(b"trap", 0x301), (address, PORT))
        voktest.wait_until(lambda: len(found(vok)) == 2, 5, 0.05, "the spoofed HERE was not listed")
        deadline = time.monotonic() + 2.5   # past the dialog's next query and refill
        while time.monotonic() < deadline:
            for trap in traps:
                try:
                    connection, source = trap.accept()
                    connection.close()
                    self.fail("a HERE made VOK connect (from %r)" % (source,))
                except socket.timeout:
                    pass
        self.assertTrue(vok.window_visible("VOK_Connect"))
        self.assertEqual(vok.text("host_entry", "VOK_Connect"), "")
        self.assertEqual(vok.log(), log_before, "discovery logged what it received")
        self.assertEqual(self.files_of(vok), files_before, "discovery wrote to disk")

    def test_a_flood_neither_slows_the_window_nor_grows_memory(self):
        waiting, waiting_address = self.pc("vokpc-w")
        listing, listing_address = self.pc("vokpc-l")
        waiting.wait_for_connection()
        listing.open_connect_dialog()
        voktest.wait_until(lambda: any(l.split()[0] == "vokpc-w" for l in found(listing)), 5, 0.05,
                           "not listed before the flood: %r" % found(listing))
        voks = [waiting, listing]
        pids = {v.name: relh.unix_pid(v) for v in voks}
        for name, pid in pids.items():
            self.assertIsNotNone(pid, name)

        def figures():
            return {v.name: (v.memory()[2], relh.process_figures(pids[v.name])[1]) for v in voks}

        before = figures()
        rng = random.Random(33)
        senders = [self.socket(a, broadcast=True) for a in ASKERS for _ in range(4)]
        kinds = [
            lambda: query(rng.getrandbits(64), rng.choice((33, 400, 512))),
            lambda: here(b"flood%d" % rng.randrange(1000), rng.getrandbits(64)),
            lambda: here(rng.choice((b"CON", b"a\x01", b"..", b"n" * 300)), rng.getrandbits(64)),
            lambda: rng.randbytes(rng.randrange(1, 600)),
            lambda: query(size=600),
        ]
        targets = [(BROADCAST, PORT), (waiting_address, PORT), (listing_address, PORT)]
        total, burst = 100000, 1000
        during = []
        with relh.PingWatch(waiting) as watch_w, relh.PingWatch(listing) as watch_l:
            started = time.monotonic()
            for n in range(total // burst):
                for _ in range(burst):
                    sock = rng.choice(senders)
                    try:
                        sock.sendto(rng.choice(kinds)(), rng.choice(targets))
                    except OSError:
                        pass   # the sending side's buffer full: the datagram is lost, as on a LAN
                if n == total // burst // 2:
                    during.append(figures())
                # About 20,000 a second, so the flood lasts for thousands of pings.
                time.sleep(max(0, started + (n + 1) * burst / 20000 - time.monotonic()))
            flood_seconds = time.monotonic() - started
        for vok in voks:
            self.assertTrue(vok.alive(), vok.name)
        for name, watch in (("waiting", watch_w), ("listing", watch_l)):
            print("%s: %d pings, p99 %.1f ms, longest %.1f ms" %
                  (name, len(watch.samples), p99(watch.samples) / 1000, watch.longest / 1000), flush=True)
            self.assertGreater(len(watch.samples), 100, name)
            self.assertLessEqual(p99(watch.samples), WINDOW_LIMIT_US, name)
        # Answers: only the waiting VOK's, and no more in all than the limit allows for the
        # time of the flood.
        answers = []
        for sock in senders:
            answers += received(sock, 0, quiet=0)
        self.assertEqual({source for _, source in answers} - {(waiting_address, PORT)}, set())
        print("%d datagrams in %.1f s, %d answers" % (total, flood_seconds, len(answers)), flush=True)
        self.assertGreater(len(answers), 0, "the flood did not reach the waiting VOK")
        self.assertLessEqual(len(answers), ANSWERS_PER_SECOND * (int(flood_seconds) + 2))
        self.assertLessEqual(len(found(listing)), 32)
        after = figures()
        print("memory (private, resident) before %r, during %r, after %r" % (before, during, after), flush=True)
        for name in before:
            for moment in during + [after]:
                for kind in (0, 1):
                    self.assertLess(moment[name][kind] - before[name][kind], 8 << 20, (name, kind, before, moment))
        # It still connects as it always did: the dialog's line of the waiting VOK.
        voktest.wait_until(lambda: any(l.split()[:2] == ["vokpc-w", waiting_address] for l in found(listing)),
                           10, 0.1, "not listed after the flood: %r" % found(listing))
        index = next(i for i, l in enumerate(found(listing)) if l.split()[:2] == ["vokpc-w", waiting_address])
        list_box = listing.hwnd("found_list", "VOK_Connect")
        listing.driver.call("send", list_box, LB_SETCURSEL, index, 0)
        listing.driver.call("send", listing.window("VOK_Connect"), WM_COMMAND, LBN_SELCHANGE << 16, "0x" + list_box)
        self.assertEqual(listing.text("host_entry", "VOK_Connect"), waiting_address)
        listing.click("connect", "VOK_Connect")
        listing.wait_connected()
        waiting.wait_connected()


PORT_LINE = {
    "-ENGLISH": "Other VOKs cannot be found or find this one: UDP port 9999 cannot be used (10048).",
    "-JAPANESE": "UDPポート9999を使用できないので（10048）、他のVOKを探すことも、他のVOKから見つけられることもできません。",
}


def udp_sockets_on(port):
    """The UDP sockets of this network namespace bound to the port (IPv4 and IPv6)."""
    count = 0
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                if line.split()[1].endswith(":%04X" % port):
                    count += 1
    return count


class PortInUse(voktest.VokTestCase):
    def test_a_taken_port_is_said_once_and_everything_else_works(self):
        if not voktest.in_own_network_namespace():
            self.skipTest("port 9999 of the machine may be anyone's")
        holder = udp("0.0.0.0", PORT)
        self.addCleanup(holder.close)
        english = self.start_vok("here", "-ENGLISH")
        japanese = self.start_vok("there", "-JAPANESE")
        english.set_save_to(self.folder("in-here"))
        japanese.set_save_to(self.folder("in-there"))
        for vok in (english, japanese):
            vok.wait_for_log(PORT_LINE[vok.language])
        # Discovery is off: the other program's socket is the only one on the port.
        self.assertEqual(udp_sockets_on(PORT), 1)
        # Waiting and connecting work as ever, and the line is not said again.
        english.wait_for_connection()
        japanese.connect("127.0.0.1")
        english.wait_connected()
        japanese.wait_connected()
        japanese.disconnect()
        voktest.wait_until(lambda: not japanese.visible("disconnect_button"), 10)
        english.wait_for(lambda: not english.visible("disconnect_button"), 10)
        japanese.wait_for_connection()
        english.open_connect_dialog()
        for vok in (english, japanese):
            lines = [l for l in vok.log().split("\r\n") if PORT_LINE[vok.language] in l]
            self.assertEqual(len(lines), 1, vok.log())
        self.assertEqual(udp_sockets_on(PORT), 1)


if __name__ == "__main__":
    voktest.main()
