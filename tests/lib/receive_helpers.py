"""Helpers for the tests of VOK's receiving side: a waiting VOK with a scripted sender
connected to it, a sender that holds VOK's receiving side in a chosen state, the receiving
folder's contents, and a small volume of its own on a drive letter (a tmpfs mounted for the
test)."""

import os
import subprocess

import vokpeer
import voktest

# Times the scripted sender announces for its files.
CREATION = vokpeer.filetime_from_unix(1000000000)
ACCESS = vokpeer.filetime_from_unix(1100000000.25)
WRITE = vokpeer.filetime_from_unix(1200000000.5)


def connected_receiver(test, large=True, inbox=None, vok=None, use_peer_folder=False, name="PEER",
                       encoding=None, features=None):
    """Starts (or reuses) a VOK, sets its receiving folder, lets it wait, connects a scripted
    sender and does the handshake. Returns (vok, peer, inbox)."""
    if vok is None:
        vok = test.start_vok("receiver")
    if inbox is None:
        inbox = test.folder("inbox")
    vok.set_save_to(inbox, use_peer_folder)
    vok.wait_for_connection()
    peer = test.peer(encoding).connect()
    peer.handshake(large_files=large, name=name, features=features)
    vok.wait_connected()
    return vok, peer, inbox


def expect_refused(test, peer, line, top, before):
    """Sends a line that VOK must refuse: no reply, the connection ends, and nothing below top
    changes. Closes the peer."""
    handshake = len(peer.vok_lines)
    peer.send_line(line)
    test.assertTrue(peer.wait_closed(10), "the connection stayed after %r" % line)
    test.assertEqual(peer.vok_lines[handshake:], [], "VOK answered %r" % line)
    test.assertEqual(tree(top), before)
    peer.close()


def reconnect(test, vok, inbox, large=True, use_peer_folder=False):
    """After VOK went back to idle: waits again and connects a fresh scripted sender."""
    voktest.wait_until(lambda: not vok.visible("disconnect_button"), 10,
                       message="VOK did not return to idle")
    return connected_receiver(test, large, inbox, vok, use_peer_folder)[1]


def create(peer, size, path, attributes=0x20, large=True, times=(CREATION, ACCESS, WRITE), command=b"CREATE"):
    """Sends CREATE (or CREATENEW) for a path (bytes or str, led by a backslash)."""
    path = vokpeer._bytes(path, peer.encoding)
    folder, _, name = path.rpartition(b"\\")
    peer.send_line(vokpeer.create_line(attributes, times[0], times[1], times[2], size, folder, name,
                                       large, peer.encoding, command))


def send_file(test, peer, path, data, attributes=0x20, large=True):
    """CREATE, CREATE2 0, the bytes, CLOSE 0."""
    create(peer, len(data), path, attributes, large)
    test.assertEqual(peer.read_line(), b"CREATE2 0")
    if data:
        peer.send_data(data)
    test.assertEqual(peer.read_line(), b"CLOSE 0")


# Receiving states a scripted sender can hold VOK in -> how many "Reception aborted." lines
# the end of the connection logs in that state.
HELD_STATES = {"created": 1, "receiving": 1, "abort pending": 1, "completed": 0}


def hold_receiver(test, peer, inbox, path, data, state):
    """Sends CREATE for the path (led by a backslash, below the inbox) and leads VOK's receiving
    side into the state with the file's data; returns how many bytes VOK has written."""
    create(peer, len(data), path)
    test.assertEqual(peer.read_line(), b"CREATE2 0")
    if state == "created":
        return 0
    if state == "completed":
        peer.send_data(data)
        test.assertEqual(peer.read_line(), b"CLOSE 0")
        return len(data)
    peer.send_data(data[:700000])
    target = os.path.join(inbox, path[1:].decode())
    voktest.wait_until(lambda: os.path.getsize(target) == 700000, 10, message="the bytes were not written")
    if state == "abort pending":
        # The sender names more bytes than it has sent; VOK waits for them.
        peer.send_line(vokpeer.abort_at_line(900000))
    return 700000

def ask_dir(peer, path, large=True):
    """DIR for a path; returns VOK's parsed DIR2 answer."""
    path = vokpeer._bytes(path, peer.encoding)
    peer.send_line(b"DIR " + path)
    return vokpeer.parse_dir2(peer.read_line(), large)


def tree(top):
    """Every file and folder below top, as sorted paths relative to it."""
    found = []
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            found.append(os.path.relpath(os.path.join(folder, name), top))
    return sorted(found)


def dos_attributes(path):
    """The hidden/system bits Wine keeps in the user.DOSATTRIB attribute, plus read-only
    from the permission bits."""
    bits = 0
    try:
        value = os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0]
        bits = int(value, 16) & 0x06
    except OSError:
        pass
    if not os.stat(path).st_mode & 0o200:
        bits |= 0x01
    return bits


def file_state(path):
    """What a peer must not change of a file it did not send: its bytes, its last-write time
    (ns) and its hidden, system and read-only attributes."""
    with open(path, "rb") as f:
        data = f.read()
    return data, os.stat(path).st_mtime_ns, dos_attributes(path)


class SmallVolume:
    """A tmpfs of the given size mounted on a folder and mapped to a drive letter of the Wine
    prefix; unmounted and unmapped by close()."""

    def __init__(self, folder, size, letter="r"):
        self.folder = folder
        self.link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter + ":")
        self.drive = letter.upper() + ":\\"
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder], check=True)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(folder, self.link)

    def free(self):
        stats = os.statvfs(self.folder)
        return stats.f_bavail * stats.f_frsize

    def close(self):
        if os.path.lexists(self.link):
            os.remove(self.link)
        subprocess.run(["umount", "-l", self.folder], check=False)


def set_save_to_drive(vok, drive_folder, use_peer_folder=False):
    """Sets a receiving folder given as a Windows path (for a drive other than Z:)."""
    vok.command(voktest.CMD_SAVE_TO)
    voktest.wait_until(lambda: vok.window_visible("VOK_SaveTo"), 5, message="save-to dialog not shown")
    vok.set_text("folder_pane", drive_folder, "VOK_SaveTo")
    vok.set_checked("host_folder_box", "VOK_SaveTo", use_peer_folder)
    vok.click("ok", "VOK_SaveTo")
    voktest.wait_until(lambda: not vok.window_visible("VOK_SaveTo"), 5, message="save-to dialog stayed")
