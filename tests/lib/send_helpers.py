"""Helpers for the tests of VOK's sending side: a VOK connected to a scripted receiver, the
fields VOK should announce for a local file, a receiver that takes one file whole, and one
that holds VOK's sender in a chosen state."""

import os

import vokpeer
import voktest

# The BASETIME the scripted receiver announces; a file stamped with it is an interrupted one.
PEER_BASE_TIME = (0x12345678, 0x01A2B3C4)
PEER_BASE_FILETIME = vokpeer.filetime_from_words(*PEER_BASE_TIME)


def connected_sender(test, large=True, name="sender", features=None):
    """Starts a VOK that waits, connects a scripted peer to it and does the handshake; returns
    (vok, peer) with both channels up and the peer's HELLO accepted."""
    vok = test.start_vok(name)
    vok.set_save_to(test.folder(name + "-inbox"))
    return vok, connect_receiver(test, vok, large, features)


def connect_receiver(test, vok, large=True, features=None):
    """Lets an idle VOK wait, connects a scripted receiver and does the handshake; returns the
    peer once VOK accepted its HELLO."""
    vok.wait_for_connection()
    peer = test.peer().connect()
    peer.handshake(large_files=large, base_time=PEER_BASE_TIME, features=features)
    vok.wait_connected()
    return peer


def reconnect_receiver(test, vok):
    """After the connection ended: waits until VOK is idle, empties its SendList and connects a
    fresh scripted receiver."""
    voktest.wait_until(lambda: not vok.visible("disconnect_button"), 20,
                       message="VOK did not return to idle")
    vok.clear_send_list()
    return connect_receiver(test, vok)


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


def pattern(size, seed=1):
    """Bytes of a file whose every offset is told apart from its neighbours."""
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


MIB = 1 << 20

# Sender states a scripted receiver can hold VOK in -> (size of the file to send, how many
# "Transmission aborted." lines the end of the connection logs in that state).
HELD_STATES = {
    "AwaitDirReply": (3000, 0),
    "AwaitChoice": (3000, 0),
    "Verifying": (3000, 1),
    "AwaitCreateReply": (3000, 1),
    "SendingData": (48 * MIB, 1),
    "AwaitClose": (3000, 0),
    "AwaitAbortDone": (48 * MIB, 1),
}


def hold_sender(test, vok, peer, local, state):
    """Leads VOK's sender from its DIR line for the queued local file into the state and leaves
    it there."""
    expect_dir(test, peer, local)
    if state == "AwaitDirReply":
        return
    if state == "AwaitChoice":
        peer.send_line(vokpeer.dir2_line(1, vokpeer.filetime_from_unix(1e9), 10, 0x20))
        vok.wait_for(vok.prompt_visible, 10, "the prompt did not appear")
        return
    if state == "Verifying":
        peer.send_line(vokpeer.dir2_line(1, PEER_BASE_FILETIME, 2000, 0x20))
        count, _ = vokpeer.parse_verify_line(peer.read_line())
        test.assertEqual(count, 2000)
        return
    peer.send_line(vokpeer.dir2_line(0))
    vokpeer.parse_file_line(peer.read_line())
    if state == "AwaitCreateReply":
        return
    peer.send_line(vokpeer.create2_line(0))
    if state == "AwaitClose":
        test.assertEqual(len(peer.read_data(3000)), 3000)
        vok.wait_for(lambda: vok.sending_progress == 100, 10, "the progress did not reach 100")
        return
    peer.read_data(MIB)
    if state == "AwaitAbortDone":
        peer.send_line(b"ABORT REQUEST")
        peer.read_lines_until(b"ABORT AT ")
        return
    # SendingData: the receiver stops reading, so VOK keeps data queued.
    vok.wait_for(lambda: " Byte: " in vok.sending_line, 10, "no data shown as sent")
