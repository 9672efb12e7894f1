"""Hostile paths from a scripted sender: each is refused without a reply, the connection
ends, and nothing appears inside or outside the receiving folder. Peers whose name cannot
serve as their folder's name. And a Japanese run, where a name whose second byte is a
backslash is one name."""

import os

import receive_helpers as rh
import reliability_helpers as relh
import vokpeer
import voktest

HOSTILE = [
    # Leaving the folder.
    b"\\..\\escape.txt",
    b"\\Sub\\..\\..\\escape.txt",
    b"\\..",
    b"\\Sub\\",
    b"\\Sub/../../escape.txt",
    # Names Windows would turn into something else.
    b"\\.. \\escape.txt",
    b"\\Sub\\. .",
    b"\\escape.txt:stream",
    b"\\C:escape.txt",
    b"\\CON",
    b"\\Sub\\nul.txt",
    b"\\com1.log",
    b"\\LPT9",
    b"\\bad\x01name.txt",
    b"\\bad\tname.txt",
    # Every character Windows forbids in a name, the wildcards first.
    b"\\in*\\escape.txt",
    b"\\escape?.txt",
    b"\\a<b.txt",
    b"\\a>b.txt",
    b"\\a\"b.txt",
    b"\\a|b.txt",
    # Device names with the digit 0 and with a superscript digit (code page 1252).
    b"\\COM0",
    b"\\Sub\\lpt0.txt",
    b"\\com\xb9",
    b"\\LPT\xb3 .log",
    # The console's devices, which Windows opens from a file name as it does CON.
    b"\\conout$.txt",
    b"\\Sub\\CONIN$",
    b"\\CONOUT$ .log",
]


class ReceivePaths(voktest.VokTestCase):
    def test_hostile_paths_are_refused_by_every_handler(self):
        top = self.folder("top")
        inbox = os.path.join(top, "in", "box")
        os.makedirs(inbox)
        with open(os.path.join(top, "in", "part.bin"), "wb") as f:
            f.write(b"p" * 5000)
        with open(os.path.join(inbox, "secret-notes.txt"), "wb") as f:
            f.write(b"s" * 5000)
        before = rh.tree(top)
        vok = self.start_vok("receiver")
        lines = []
        for path in HOSTILE:
            folder, _, name = path.rpartition(b"\\")
            lines.append(vokpeer.create_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 1, folder, name))
        # Each of the other handlers with a path that leaves the folder.
        lines += [
            b"DIR \\..\\part.bin",
            vokpeer.mkdir_line(0x10, b"\\..\\made"),
            vokpeer.mkdir_line(0x10, b"\\CON"),
            b"DIR \\conout$.txt",
            vokpeer.verify_line(5000, b"\\..", b"part.bin"),
            vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 9000, 5000, b"\\..", b"part.bin"),
            # ... and with a wildcard, which must never reach a lookup that answers about some
            # other entry.
            b"DIR \\sec*",
            b"DIR \\secret-notes.tx?",
            vokpeer.mkdir_line(0x10, b"\\sec*"),
            vokpeer.verify_line(1, b"", b"sec*"),
            vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 9000, 5000, b"", b"secret-notes.tx?"),
        ]
        peer = None
        for line in lines:
            with self.subTest(line=line):
                peer = rh.connected_receiver(self, inbox=inbox, vok=vok)[1] if peer is None else \
                    rh.reconnect(self, vok, inbox)
                rh.expect_refused(self, peer, line, top, before)
        with open(os.path.join(top, "in", "part.bin"), "rb") as f:
            self.assertEqual(f.read(), b"p" * 5000)
        with open(os.path.join(inbox, "secret-notes.txt"), "rb") as f:
            self.assertEqual(f.read(), b"s" * 5000)

    def test_a_refused_path_never_reaches_the_log(self):
        # The file's bytes follow the refused CREATE at once, before the connection ends; with
        # no file open they are reported as unwritable, and that line must not carry the path.
        vok, peer, inbox = rh.connected_receiver(self)
        name = b"bad\x0b\r\nname\x03.txt"
        peer.send_line(vokpeer.create_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 64, b"", name))
        peer.send_data(b"d" * 64)
        self.assertTrue(peer.wait_closed(10), "the connection stayed after the refused CREATE")
        lines = relh.log_consistency(self, vok)
        self.assertFalse(any(c in line for line in lines for c in "\x0b\x03"), lines[-6:])
        self.assertFalse(any("bad" in line for line in lines), lines[-6:])

    def test_accepted_odd_paths(self):
        vok, peer, inbox = rh.connected_receiver(self)
        for path, stored in [(b"\\a\\.\\b.txt", "a/b.txt"), (b"\\CONSOLE.txt", "CONSOLE.txt")]:
            with self.subTest(path=path):
                rh.send_file(self, peer, path, b"ok")
                with open(os.path.join(inbox, stored), "rb") as f:
                    self.assertEqual(f.read(), b"ok")
        # Names of three or more dots pass the check and get a reply; Windows trims trailing
        # dots, so the name left is the folder itself and creating the file fails.
        before = rh.tree(inbox)
        for path in [b"\\...", b"\\....\\x.txt"]:
            with self.subTest(path=path):
                rh.create(peer, 2, path)
                self.assertEqual(peer.read_line(), b"CREATE2 8")
        self.assertEqual(rh.tree(inbox), before)

    def test_peers_without_a_usable_name_get_a_folder_of_their_own(self):
        """A blank name, or one that is no folder name (Windows trims a folder name's trailing
        dots, so "..." would be the receiving folder itself), gives the peer's address as the
        name of its folder; an IPv6 address is made folder-safe there and shown as it is."""
        inbox = self.folder("inbox")
        vok = self.start_vok("receiver")
        vok.set_save_to(inbox, use_peer_folder=True)
        cases = [("127.0.0.1", "", "127.0.0.1"), ("127.0.0.1", "   ", "127.0.0.1"),
                 ("127.0.0.1", "...", "127.0.0.1"), ("::1", "", "--1"), ("::1", "a:b", "--1"),
                 ("::1", "::1", "--1")]
        for number, (host, name, folder) in enumerate(cases):
            with self.subTest(host=host, name=name):
                vok.wait_for_connection()
                peer = self.peer().connect(host)
                peer.handshake(name=name)
                vok.wait_connected()
                self.assertEqual(vok.status_line, "Connected with " + host)
                connected = [line for line in vok.log_lines() if line.startswith("Connected with ")]
                self.assertEqual(connected[-1], "Connected with " + host)
                rh.send_file(self, peer, b"\\f%d.txt" % number, b"mine")
                self.assertEqual(relh.read(os.path.join(inbox, folder, "f%d.txt" % number)), b"mine")
                self.assertEqual([n for n in os.listdir(inbox) if not os.path.isdir(os.path.join(inbox, n))], [])
                peer.close()
                relh.wait_idle(vok)

    def test_japanese_name_with_backslash_trail_byte(self):
        vok = self.start_vok("receiver", language="-JAPANESE")
        vok, peer, inbox = rh.connected_receiver(self, vok=vok, encoding="cp932")
        # 表 is 0x95 0x5C in Shift-JIS: as a folder, as a file in it, and as a file name alone.
        self.assertEqual("表".encode("cp932"), b"\x95\x5c")
        peer.send_line(vokpeer.mkdir_line(0x10, "\\表", encoding="cp932"))
        rh.send_file(self, peer, "\\表\\中.txt", b"inner")
        self.assertEqual(rh.ask_dir(peer, "\\表\\中.txt")[2], 5)
        with open(os.path.join(inbox, "表", "中.txt"), "rb") as f:
            self.assertEqual(f.read(), b"inner")
        vok.wait_for_log("受信完了 " + voktest.win_path(os.path.join(inbox, "表", "中.txt")))
        rh.send_file(self, peer, "\\ソ表", b"alone")
        with open(os.path.join(inbox, "ソ表"), "rb") as f:
            self.assertEqual(f.read(), b"alone")


if __name__ == "__main__":
    voktest.main()
