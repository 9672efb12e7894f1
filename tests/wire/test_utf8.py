"""UTF8: with a peer that named it, paths and ECHO text travel in UTF-8 both ways, and a path
that is not well-formed UTF-8 is refused as any bad path is. With a peer that did not, the
code page as before: a name it cannot write is left out with a warning, for that peer only."""

import os

import receive_helpers as rh
import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

# Not well-formed UTF-8; each would read as a harmless name in some code page, or as a
# separator, a dot or a NUL to a lax decoder.
INVALID = [
    (b"\\a\xc0\xaf..\xc0\xafescape.txt", "overlong slash"),
    (b"\\a\xc1\x9c..\xc1\x9cescape.txt", "overlong backslash"),
    (b"\\\xe0\x80\xae\xe0\x80\xae\\escape.txt", "overlong dots"),
    (b"\\\xf0\x80\x80\xafx", "four-byte overlong"),
    (b"\\x\xc0\x80.txt", "overlong NUL"),
    (b"\\\xed\xa0\x80.txt", "high surrogate half"),
    (b"\\\xed\xbf\xbf.txt", "low surrogate half"),
    (b"\\\xf4\x90\x80\x80.txt", "above U+10FFFF"),
    (b"\\\xf8\x88\x80\x80\x80.txt", "five bytes"),
    (b"\\name\xe8\xaa", "truncated at the end"),
    (b"\\\xe8\xaa\\x.txt", "truncated before a backslash"),
    (b"\\\x80x.txt", "lone continuation byte"),
    (b"\\\xfex.txt", "byte FE"),
    (b"\\caf\xe9.txt", "code page 1252 byte"),
    (b"\\\x95\x5c.txt", "Shift-JIS bytes"),
]

NAMES = ["日本語の資料.txt", "ŁódźŐrző ĀĒ.txt", "Ελληνικά.txt", "★☂ ✓ €.txt", "報告書 2.pdf"]


class Utf8Receiver(voktest.VokTestCase):
    def test_utf8_names_are_created_as_they_are(self):
        vok, peer, inbox = rh.connected_receiver(self, encoding="utf-8", features=b"UTF8")
        self.assertIn(b"UTF8", peer.vok_features)
        peer.send_line(vokpeer.mkdir_line(0x10, "\\Ελληνικά", encoding="utf-8"))
        for number, name in enumerate(NAMES):
            rh.send_file(self, peer, "\\Ελληνικά\\" + name, b"%d" % number)
            self.assertEqual(rh.ask_dir(peer, "\\Ελληνικά\\" + name)[2], 1)
        for number, name in enumerate(NAMES):
            self.assertEqual(relh.read(os.path.join(inbox, "Ελληνικά", name)), b"%d" % number)
        self.assertEqual(sorted(os.listdir(os.path.join(inbox, "Ελληνικά"))), sorted(NAMES))
        # The device rule holds for the name as it will be created: COM¹ in UTF-8.
        rh.create(peer, 1, "\\COM¹.txt")
        self.assertTrue(peer.wait_closed(10), "the connection stayed after COM¹")

    def test_invalid_utf8_is_refused_by_every_handler(self):
        top = self.folder("top")
        inbox = os.path.join(top, "in")
        os.makedirs(inbox)
        before = rh.tree(top)
        vok = self.start_vok("receiver")
        lines = []
        for path, why in INVALID:
            folder, _, name = path.rpartition(b"\\")
            lines.append((vokpeer.create_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 1, folder, name), why))
        bad = INVALID[0][0]
        lines += [(b"DIR " + bad, "DIR"), (vokpeer.mkdir_line(0x10, bad), "MKDIR"),
                  (b"VERIFY 1 " + bad, "VERIFY"),
                  (vokpeer.resume_line(0x20, rh.CREATION, rh.ACCESS, rh.WRITE, 9, 5, b"", bad[1:]), "RESUME"),
                  (b"ECHO PEER>\xc0\xafhello", "ECHO")]
        peer = None
        for line, why in lines:
            with self.subTest(why=why):
                if peer is not None:
                    voktest.wait_until(lambda: not vok.visible("disconnect_button"), 10)
                peer = rh.connected_receiver(self, inbox=inbox, vok=vok, encoding="utf-8", features=b"UTF8")[1]
                rh.expect_refused(self, peer, line, top, before)

    def test_without_utf8_the_same_bytes_are_the_code_pages(self):
        # The UTF-8 bytes of é, from a peer that did not name UTF8, are two characters of
        # code page 1252, as a peer without the extension has always had them taken.
        vok, peer, inbox = rh.connected_receiver(self, encoding="cp1252")
        self.assertIn(b"UTF8", peer.vok_features)
        rh.send_file(self, peer, "\\café.txt".encode("utf-8"), b"x")
        self.assertEqual(relh.read(os.path.join(inbox, "cafÃ©.txt")), b"x")

    def test_japanese_echo_reads_the_same(self):
        vok = self.start_vok("receiver", language="-JAPANESE")
        vok, peer, inbox = rh.connected_receiver(self, vok=vok, encoding="utf-8", features=b"UTF8")
        peer.send_line(vokpeer.echo_line("PEER", "こんにちは、届きましたか? hello", encoding="utf-8"))
        vok.wait_for_log("PEER>こんにちは、届きましたか? hello")
        vok.send_message("はい、届きました")
        line = peer.read_line()
        self.assertTrue(line.startswith(b"ECHO ") and line.endswith(">はい、届きました".encode("utf-8")), line)


class Utf8Sender(voktest.VokTestCase):
    def make_tree(self):
        top = self.folder("tree")
        paths = []
        for number, name in enumerate(NAMES):
            path = os.path.join(top, name)
            with open(path, "wb") as f:
                f.write(sh.pattern(100 + number, number))
            paths.append(path)
        return paths

    def test_names_go_in_utf8_to_a_utf8_peer(self):
        paths = self.make_tree()
        vok, peer = sh.connected_sender(self, features=b"UTF8")
        for path in paths:
            vok.queue_wide(path)
        self.assertEqual(vok.send_list_wide, [voktest.win_path(p) for p in paths])
        for path in paths:
            line = peer.read_line()
            self.assertEqual(line, b"DIR " + voktest.win_path(path)[2:].encode("utf-8"))
            peer.send_line(vokpeer.dir2_line(0))
            create = vokpeer.parse_file_line(peer.read_line())
            self.assertEqual(create["path"], voktest.win_path(path)[2:].encode("utf-8"))
            peer.send_line(vokpeer.create2_line(0))
            self.assertEqual(peer.read_data(os.path.getsize(path)), relh.read(path))
            peer.send_line(vokpeer.close_line(0))
        voktest.wait_until(lambda: vok.send_list_wide == [], 10)
        self.assertEqual(len([l for l in vok.log_lines() if l.startswith("Transmission completed. ")]), len(paths))
        self.assertFalse(any("cannot write" in line for line in vok.log_lines()))

    def test_a_peer_without_utf8_gets_only_what_the_code_page_writes(self):
        paths = self.make_tree()
        plain = os.path.join(self.folder("plain"), "plain.txt")
        with open(plain, "wb") as f:
            f.write(b"plain")
        vok, peer = sh.connected_sender(self)
        for path in paths + [plain]:
            vok.queue_wide(path)
        # Only the name code page 1252 writes goes, byte for byte today's lines.
        sh.expect_dir(self, peer, plain)
        sh.receive_whole(self, peer, plain)
        voktest.wait_until(lambda: vok.send_list_wide == [], 10)
        for path in paths:
            vok.wait_for_log("Warning: " + voktest.win_path(path).encode("cp1252", "replace").decode("cp1252") +
                             " has characters this system's code page cannot write; it is not added to the SendList.")


if __name__ == "__main__":
    voktest.main()
