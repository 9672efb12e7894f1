"""VOK sending to a scripted receiver built to the protocol alone: where dropped folders and
files land in each form (the exact MKDIR, DIR and CREATE paths), the form kept in VOK$OPTS.TXT
and set by the start-up switches or the menu, and dropped items named alike."""

import os
import re

import reliability_helpers as relh
import send_helpers as sh
import vokpeer
import voktest

CMD_LANDING_ITEM_TOP = 40020
CMD_PAUSE_SENDING = 40021


def queue_together(vok, paths):
    """Queues the paths as one drop would: the sender, paused meanwhile, takes none of them
    before the last is in the list."""
    vok.command(CMD_PAUSE_SENDING)
    for path in paths:
        vok.queue(path)
    vok.command(CMD_PAUSE_SENDING)


def mkdirs_down(path):
    """The MKDIR lines, their attributes left out, for every folder of a remote path, outermost
    first."""
    parts = path.split("\\")[1:]
    return [b"MKDIR " + ("\\" + "\\".join(parts[:i])).encode() for i in range(1, len(parts) + 1)]


def without_attributes(line):
    """A MKDIR line without its attributes (a folder on the way may be hidden or read-only);
    every other line as it is."""
    return re.sub(rb"^MKDIR [0-9A-F]+ ", b"MKDIR ", line)


def remote(local, top_start):
    """The remote path of a local file whose landing begins at the Windows path's index."""
    return voktest.win_path(local)[top_start:]


class Tree:
    """work/clients/Projects with a file and a sub-folder's file, and work/x.txt."""

    def __init__(self, test):
        self.src = test.folder("src")
        self.work = os.path.join(self.src, "work")
        self.projects = os.path.join(self.work, "clients", "Projects")
        self.a = os.path.join(self.projects, "a.txt")
        self.b = os.path.join(self.projects, "sub", "b.txt")
        self.x = os.path.join(self.work, "x.txt")
        relh.write(self.a, b"alpha")
        relh.write(self.b, b"beta in sub")
        relh.write(self.x, b"x at the top")


def take_file(test, peer, where, local):
    """VOK's next line is the DIR for the remote path: the receiver has no such file and takes
    it whole at that path."""
    test.assertEqual(peer.read_line(), b"DIR " + where)
    peer.send_line(vokpeer.dir2_line(0))
    test.assertEqual(vokpeer.parse_file_line(peer.read_line())["path"], where)
    peer.send_line(vokpeer.create2_line(0))
    data = relh.read(local)
    test.assertEqual(peer.read_data(len(data)), data)
    peer.send_line(vokpeer.close_line(0))


def receive_all(test, peer, files):
    """Answers every DIR with "DIR2 2" (the folder is missing), takes each file whole and returns
    the lines VOK sent until the last file is done, DIR, MKDIR and CREATE alike. files maps a
    DIR path (bytes) to the local file."""
    lines = []
    done = 0
    while done < len(files):
        line = peer.read_line()
        lines.append(line)
        if not line.startswith(b"DIR "):
            continue
        local = files[line[4:]]
        peer.send_line(vokpeer.dir2_line(2))
        announced = peer.read_lines_until("CREATE ")
        lines += announced
        create = vokpeer.parse_file_line(announced[-1])
        test.assertEqual(create["path"], line[4:])
        peer.send_line(vokpeer.create2_line(0))
        data = relh.read(local)
        test.assertEqual(peer.read_data(len(data)), data)
        peer.send_line(vokpeer.close_line(0))
        done += 1
    test.assertEqual(peer.read_lines_for(0.3), [])
    return lines


class LandingFormTest(voktest.VokTestCase):
    def send_tree(self, args, item_top):
        vok = self.start_vok("sender", args=args)
        vok.set_save_to(self.folder("sender-inbox"))
        peer = sh.connect_receiver(self, vok)
        tree = Tree(self)
        vok.queue(tree.projects)
        vok.queue(tree.x)
        windows = voktest.win_path(tree.projects)
        # The folder's landing begins at the backslash before its own name, or below the drive.
        start = windows.rfind("\\") if item_top else 2
        top = windows[start:]
        file_start = voktest.win_path(tree.x).rfind("\\") if item_top else 2
        # The folders from the dropped one down, and nothing before them.
        first = [without_attributes(peer.read_line()) for _ in mkdirs_down(top)]
        self.assertEqual(first, mkdirs_down(top))
        files = {remote(tree.x, file_start).encode(): tree.x, remote(tree.a, start).encode(): tree.a,
                 remote(tree.b, start).encode(): tree.b}
        lines = receive_all(self, peer, files)
        expected = mkdirs_down(top + "\\sub")
        for dir_path in files:
            expected += [b"DIR " + dir_path] + mkdirs_down(dir_path.decode().rsplit("\\", 1)[0])
        lines = [without_attributes(l) for l in lines if not l.startswith(b"CREATE ")]
        self.assertEqual(sorted(lines), sorted(expected))
        vok.wait_for(lambda: vok.send_list == [], 5)
        return vok

    def landing_line(self, options):
        """The file's first line, the landing form (the save-to dialog's OK adds the folder)."""
        return relh.read(options).split(b"\r\n")[0] + b"\r\n"

    def test_whole_folder_chain_is_the_default(self):
        vok = self.send_tree("-ENGLISH", item_top=False)
        self.assertEqual(self.landing_line(os.path.join(vok.folder, "VOK$OPTS.TXT")), b"LANDING=FULL\r\n")

    def test_dropped_item_as_the_top(self):
        vok = self.send_tree("-ENGLISH -ItemTop", item_top=True)
        self.assertEqual(self.landing_line(os.path.join(vok.folder, "VOK$OPTS.TXT")), b"LANDING=ITEM\r\n")

    def test_form_kept_between_runs_and_set_by_menu_and_switch(self):
        vok = self.start_vok("sender")
        options = os.path.join(vok.folder, "VOK$OPTS.TXT")
        vok.command(CMD_LANDING_ITEM_TOP)
        vok.wait_for(lambda: os.path.exists(options), 5, "the options file was not written")
        self.assertEqual(relh.read(options), b"LANDING=ITEM\r\n")
        x = os.path.join(self.folder("src", "deep"), "x.txt")
        relh.write(x, b"x")
        cases = [  # start-up switches, the file's text after start-up, where x.txt lands
            ("-ENGLISH", b"LANDING=ITEM\r\n", "\\x.txt"),
            ("-ENGLISH -FULLPATH", b"LANDING=FULL\r\n", voktest.win_path(x)[2:]),
            ("-ENGLISH", b"LANDING=FULL\r\n", voktest.win_path(x)[2:]),
        ]
        for args, text, landing in cases:
            with self.subTest(args=args, landing=landing):
                vok.stop()
                vok.args = args
                vok.start()
                self.assertEqual(self.landing_line(options), text)
                vok.set_save_to(self.folder("sender-inbox"))
                peer = sh.connect_receiver(self, vok)
                vok.queue(x)
                self.assertEqual(peer.read_line(), b"DIR " + landing.encode())
                peer.send_line(vokpeer.dir2_line(0))
                self.assertTrue(vokpeer.parse_file_line(peer.read_line())["path"].endswith(landing.encode()))
                peer.send_line(vokpeer.create2_line(0))
                peer.read_data(1)
                peer.send_line(vokpeer.close_line(0))
                vok.wait_for(lambda: vok.send_list == [], 5)
                peer.close()


class NamedAlikeTest(voktest.VokTestCase):
    def test_folders_and_files_named_alike_go_through_the_existing_file_rules(self):
        vok = self.start_vok("sender", args="-ENGLISH -ITEMTOP")
        vok.set_save_to(self.folder("sender-inbox"))
        peer = sh.connect_receiver(self, vok)
        src = self.folder("src")
        a = os.path.join(src, "one", "Projects", "a.txt")
        b = os.path.join(src, "two", "PROJECTS", "b.txt")
        x1 = os.path.join(src, "three", "x.txt")
        x2 = os.path.join(src, "four", "x.txt")
        for path, data in ((a, b"a"), (b, b"bb"), (x1, b"first x"), (x2, b"second x")):
            relh.write(path, data)
        queue_together(vok, (os.path.dirname(a), os.path.dirname(b), x1, x2))
        self.assertEqual(peer.read_line(), b"MKDIR 10 \\Projects")

        # The second folder is asked about before anything of it goes out.
        vok.wait_for(vok.prompt_visible, 10, "no prompt for the folder named alike")
        self.assertEqual(peer.read_lines_for(0.3), [])
        name, details = vok.prompt_texts()
        self.assertEqual(name, "PROJECTS")
        self.assertTrue(details.startswith("Local Folder:\n"), details)
        self.assertTrue(details.endswith("\nAn item of this name was sent\nearlier in this transfer."), details)
        vok.choose(3)
        vok.wait_for(vok.rename_visible, 5)
        self.assertEqual(vok.title("VOK_InputBox"), "Please input new folder name.")
        self.assertEqual(vok.rename_text(), "PROJECTS")
        vok.rename("Projects 2")
        self.assertEqual(peer.read_line(), b"MKDIR 10 \\Projects 2")

        # Both files land at the top: the second is asked about once the receiver has the first.
        take_file(self, peer, b"\\x.txt", x1)
        self.assertEqual(peer.read_line(), b"DIR \\x.txt")
        peer.send_line(vokpeer.dir2_line(1, vokpeer.filetime_from_unix(1e9), 7, 0x20))
        vok.wait_for(vok.prompt_visible, 10, "no prompt for the file named alike")
        self.assertEqual(vok.prompt_texts()[0], "x.txt")
        vok.choose(3)
        vok.wait_for(vok.rename_visible, 5)
        self.assertEqual(vok.title("VOK_InputBox"), "Please input new filename.")
        vok.rename("x 2.txt")
        take_file(self, peer, b"\\x 2.txt", x2)

        # The folders' files land below their own tops.
        take_file(self, peer, b"\\Projects\\a.txt", a)
        take_file(self, peer, b"\\Projects 2\\b.txt", b)
        vok.wait_for(lambda: vok.send_list == [], 5)
        self.assertEqual(peer.read_lines_for(0.3), [])
        self.assertIn("Transmission completed. %s (x 2.txt)" % voktest.win_path(x2), vok.log_lines())

    def test_folder_prompt_in_japanese(self):
        vok = self.start_vok("sender", language="-JAPANESE", args="-JAPANESE -ITEMTOP")
        vok.set_save_to(self.folder("sender-inbox"))
        peer = sh.connect_receiver(self, vok)
        src = self.folder("src")
        for where in ("one", "two"):
            relh.write(os.path.join(src, where, "Projects", where + ".txt"), b"x")
        queue_together(vok, [os.path.join(src, where, "Projects") for where in ("one", "two")])
        self.assertEqual(peer.read_line(), b"MKDIR 10 \\Projects")
        vok.wait_for(vok.prompt_visible, 10, "no prompt for the folder named alike")
        details = vok.prompt_texts()[1]
        self.assertTrue(details.startswith("送信元のフォルダ：\n"), details)
        self.assertTrue(details.endswith("\n同じ名前の項目をこの転送で\n先に送信しました。"), details)
        vok.choose(3)
        vok.wait_for(vok.rename_visible, 5)
        self.assertEqual(vok.title("VOK_InputBox"), "新しいフォルダ名を入力してください。")
        vok.rename_cancel()
        vok.wait_for(vok.prompt_visible, 5)
        vok.choose(4)
        # Skipped: its file never goes out, the first folder's does.
        take_file(self, peer, b"\\Projects\\one.txt", os.path.join(src, "one", "Projects", "one.txt"))
        vok.wait_for(lambda: vok.send_list == [], 5)
        self.assertEqual(peer.read_lines_for(0.3), [])


if __name__ == "__main__":
    voktest.main()
