"""Helpers for the tests of VOK's sending side: a VOK connected to a scripted receiver, the
fields VOK should announce for a local file, and a receiver that takes one file whole."""

import os

import vokpeer
import voktest

# The BASETIME the scripted receiver announces; a file stamped with it is an interrupted one.
PEER_BASE_TIME = (0x12345678, 0x01A2B3C4)
PEER_BASE_FILETIME = vokpeer.filetime_from_words(*PEER_BASE_TIME)


def connected_sender(test, large=True, name="sender"):
    """Starts a VOK that waits, connects a scripted peer to it and does the handshake; returns
    (vok, peer) with both channels up and the peer's HELLO accepted."""
    vok = test.start_vok(name)
    vok.set_save_to(test.folder(name + "-inbox"))
    vok.wait_for_connection()
    peer = test.peer().connect()
    peer.handshake(large_files=large, base_time=PEER_BASE_TIME)
    vok.wait_connected()
    return vok, peer


def remote_folder(path):
    """The folder VOK names for a local Unix path: the Windows path below the drive, up to the
    last backslash (empty for a file in the root)."""
    windows = voktest.win_path(path)
    return windows[2:windows.rfind("\\")]


def remote_path(path):
    return voktest.win_path(path)[2:].encode("cp1252")


def file_filetimes(path):
    """(access, write) FILETIMEs of a file as Wine reports them (100 ns units)."""
    st = os.stat(path)
    epoch = vokpeer.UNIX_EPOCH_FILETIME
    return epoch + st.st_atime_ns // 100, epoch + st.st_mtime_ns // 100


def expect_dir(test, peer, path, timeout=10):
    """Reads VOK's next line, which must be the DIR line for the local file."""
    line = peer.read_line(timeout)
    test.assertEqual(line, b"DIR " + remote_path(path))
    return line


def receive_whole(test, peer, path, large=True, timeout=30):
    """After the DIR line: answers "DIR2 0", checks the CREATE line against the local file,
    accepts it, reads and checks every byte, and answers "CLOSE 0". Returns the parsed CREATE."""
    peer.send_line(vokpeer.dir2_line(0))
    create = vokpeer.parse_file_line(peer.read_line(timeout), large)
    check_file_fields(test, create, path)
    peer.send_line(vokpeer.create2_line(0))
    with open(path, "rb") as f:
        data = f.read()
    if data:
        test.assertEqual(peer.read_data(len(data), timeout), data)
    peer.send_line(vokpeer.close_line(0))
    return create


def check_file_fields(test, fields, path):
    """The size, write time and path VOK announced match the local file."""
    test.assertEqual(fields["size"], os.path.getsize(path))
    test.assertEqual(fields["path"], remote_path(path))
    _, write = file_filetimes(path)
    test.assertEqual(fields["write"], write)
