"""A scripted VOK peer at the wire level, written from the protocol's description.

ScriptedPeer talks to a real vok.exe over the command channel (port 9999, NUL-terminated
lines) and the data channel (port 10000, raw file bytes): it connects to a waiting VOK or
listens for a VOK that connects, performs or bends the handshake, and sends or reads any
line byte for byte. The module also formats every command line of both protocol
generations (large-file forms with hexadecimal numbers, old forms with decimal sizes and
attribute characters) and encodes SHA-1 digests as DigestLetters.

Lines are bytes. Functions that build lines accept str or bytes for paths and names; str is
encoded with the given encoding (cp1252 by default, cp932 for Japanese runs).
"""

import hashlib
import re
import select
import socket
import time

COMMAND_PORT = 9999
DATA_PORT = 10000

# FILETIME of 1970-01-01 00:00:00 UTC, in 100 ns units since 1601.
UNIX_EPOCH_FILETIME = 116444736000000000

_open_sockets = set()


class PeerTimeout(AssertionError):
    """Nothing (or not the expected thing) arrived in time."""


class PeerClosed(AssertionError):
    """VOK closed the connection while the peer waited for bytes."""


def _bytes(value, encoding="cp1252"):
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return str(value).encode(encoding)


def close_all_sockets():
    """Closes every socket any ScriptedPeer of this process still holds."""
    for sock in list(_open_sockets):
        try:
            sock.close()
        except OSError:
            pass
        _open_sockets.discard(sock)


# ----------------------------------------------------------------------------------------
# Field encodings


def filetime_words(filetime):
    """A 64-bit FILETIME as its (low, high) 32-bit words."""
    return filetime & 0xFFFFFFFF, (filetime >> 32) & 0xFFFFFFFF


def filetime_from_words(low, high):
    return (high << 32) | low


def filetime_from_unix(seconds):
    """A Unix time (seconds, may be a float) as a FILETIME."""
    return UNIX_EPOCH_FILETIME + int(round(seconds * 10000000))


def unix_from_filetime(filetime):
    return (filetime - UNIX_EPOCH_FILETIME) / 10000000.0


def attribute_character(bits):
    """The one-byte attribute form of old peers: 0x20 + bits, 0xA0 for no bits."""
    return bytes([0xA0 if bits == 0 else 0x20 + bits])


def attribute_from_character(byte):
    """Reads an attribute character back: None when it uses bits outside 0x37."""
    value = byte - 0x20
    if value == 0x80:
        return 0
    if value < 0 or value & ~0x37:
        return None
    return value


def time_field(filetime, large=True):
    """A FILETIME as two words, low first: "%X %X" (large-file) or "%08X %08X" (old)."""
    low, high = filetime_words(filetime)
    if large:
        return b"%X %X" % (low, high)
    return b"%08X %08X" % (low, high)


def size_field(value, large=True):
    """A 64-bit size or offset: "%llX" (large-file) or "%10llu" (old)."""
    if large:
        return b"%X" % value
    return b"%10d" % value


def path_field(folder, name, encoding="cp1252"):
    """The "%s\\%s" path of a relative folder (empty or beginning with a backslash) and a name."""
    return _bytes(folder, encoding) + b"\\" + _bytes(name, encoding)


def sha1(data):
    return hashlib.sha1(data).digest()


def digest_letters(digest):
    """A 20-byte digest as 40 letters 'A' + nibble, high nibble first."""
    out = bytearray()
    for byte in digest:
        out.append(0x41 + (byte >> 4))
        out.append(0x41 + (byte & 15))
    return bytes(out)


def digest_from_letters(letters):
    """Decodes DigestLetters; None when a letter lies outside A..P or the length is wrong."""
    letters = _bytes(letters)
    if len(letters) != 40 or any(c < 0x41 or c > 0x50 for c in letters):
        return None
    return bytes(((letters[i] - 0x41) << 4) | (letters[i + 1] - 0x41) for i in range(0, 40, 2))


# ----------------------------------------------------------------------------------------
# Command lines (without their NUL; send_line adds it)


def basetime_line(low, high):
    return b"BASETIME %08X %08X" % (low, high)


def hello_line(name, encoding="cp1252"):
    return b"HELLO " + _bytes(name, encoding)


def dir_line(folder, name, encoding="cp1252"):
    return b"DIR " + path_field(folder, name, encoding)


def dir2_line(digit, write_time=0, size=0, attributes=0, large=True):
    """DIR2 0 / DIR2 2, or DIR2 1 with the receiver's last-write time, size and attributes."""
    if digit != 1:
        return b"DIR2 %d" % digit
    if large:
        return b"DIR2 1 " + time_field(write_time, True) + b" %X %X" % (size, attributes)
    return (b"DIR2 1 " + time_field(write_time, False) + b" " + size_field(size, False) + b" " +
            attribute_character(attributes))


def mkdir_line(attributes, path, large=True, encoding="cp1252"):
    """MKDIR with folder attributes (directory bit 0x10 included) and a path led by a backslash."""
    if large:
        return b"MKDIR %X " % attributes + _bytes(path, encoding)
    return b"MKDIR " + attribute_character(attributes) + _bytes(path, encoding)


def _file_fields(attributes, creation, access, write, size, large):
    if large:
        head = b"%X" % attributes
    else:
        head = attribute_character(attributes)
    return (head + b" " + time_field(creation, large) + b" " + time_field(access, large) + b" " +
            time_field(write, large) + b" " + size_field(size, large))


def create_line(attributes, creation, access, write, size, folder, name, large=True,
                encoding="cp1252", command=b"CREATE"):
    """CREATE, or with command=b"CREATENEW" the CONFIRM extension's form of it, which asks the
    receiver to create the file only if it has no file of that name."""
    return (command + b" " + _file_fields(attributes, creation, access, write, size, large) + b" " +
            path_field(folder, name, encoding))


def resume_line(attributes, creation, access, write, size, offset, folder, name, large=True,
                encoding="cp1252"):
    return (b"RESUME " + _file_fields(attributes, creation, access, write, size, large) + b" " +
            size_field(offset, large) + b" " + path_field(folder, name, encoding))


def verify_line(count, folder, name, large=True, encoding="cp1252"):
    return b"VERIFY " + size_field(count, large) + b" " + path_field(folder, name, encoding)


def verify2_line(digest=None):
    """VERIFY2 0 with the digest's letters, or VERIFY2 1 when digest is None."""
    if digest is None:
        return b"VERIFY2 1"
    return b"VERIFY2 0 " + digest_letters(digest)


def create2_line(code):
    return b"CREATE2 %d" % code


def close_line(code):
    return b"CLOSE %d" % code


def abort_at_line(offset):
    return b"ABORT AT %d" % offset


def echo_line(name, text, encoding="cp1252"):
    return b"ECHO " + _bytes(name, encoding) + b">" + _bytes(text, encoding)


# ----------------------------------------------------------------------------------------
# Reading VOK's lines


def _int(token, large):
    return int(token, 16) if large else int(token, 10)


def parse_basetime(line):
    """(low, high) from a BASETIME line."""
    m = re.match(rb"BASETIME ([0-9A-Fa-f]+) ([0-9A-Fa-f]+)$", line)
    if not m:
        raise ValueError("not a BASETIME line: %r" % line)
    return int(m.group(1), 16), int(m.group(2), 16)


def split_path(rest):
    """Splits the text behind a command word at the first backslash: (fields, path)."""
    index = rest.find(b"\\")
    if index < 0:
        raise ValueError("no path in %r" % rest)
    return rest[:index], rest[index:]


def parse_file_line(line, large=True):
    """Reads a CREATE, CREATENEW (CONFIRM) or RESUME line into a dict: command, attributes,
    creation, access, write (FILETIMEs), size, offset (RESUME only) and path (bytes, led by a
    backslash)."""
    command, _, rest = line.partition(b" ")
    if command not in (b"CREATE", b"CREATENEW", b"RESUME"):
        raise ValueError("not a CREATE, CREATENEW or RESUME line: %r" % line)
    fields, path = split_path(rest)
    if large:
        tokens = fields.split()
        attributes = int(tokens[0], 16)
        numbers = tokens[1:]
    else:
        attributes = attribute_from_character(fields[0])
        numbers = fields[1:].split()
    times = [int(t, 16) for t in numbers[:6]]
    result = {
        "command": command.decode(),
        "attributes": attributes,
        "creation": filetime_from_words(times[0], times[1]),
        "access": filetime_from_words(times[2], times[3]),
        "write": filetime_from_words(times[4], times[5]),
        "size": _int(numbers[6], large),
        "path": path,
        "fields": fields,
    }
    if command == b"RESUME":
        result["offset"] = _int(numbers[7], large)
    return result


def parse_verify_line(line, large=True):
    """(count, path) from a VERIFY line."""
    if not line.startswith(b"VERIFY "):
        raise ValueError("not a VERIFY line: %r" % line)
    fields, path = split_path(line[len(b"VERIFY "):])
    return _int(fields.strip(), large), path


def parse_dir2(line, large=True):
    """(digit, write_time, size, attributes) from a DIR2 line; the last three None unless 1."""
    if not line.startswith(b"DIR2 "):
        raise ValueError("not a DIR2 line: %r" % line)
    digit = int(line[5:6])
    if digit != 1:
        return digit, None, None, None
    rest = line[7:]
    if large:
        low, high, size, attributes = rest.split()
        return digit, filetime_from_words(int(low, 16), int(high, 16)), int(size, 16), int(attributes, 16)
    tokens = rest[:-1].split()
    return (digit, filetime_from_words(int(tokens[0], 16), int(tokens[1], 16)), int(tokens[2]),
            attribute_from_character(rest[-1]))


# ----------------------------------------------------------------------------------------


class ScriptedPeer:
    """One scripted peer: a command connection and a data connection to or from VOK."""

    def __init__(self, host="127.0.0.1", encoding="cp1252"):
        self.host = host
        self.encoding = encoding
        self.command = None
        self.data = None
        self._listeners = []
        self._command_buffer = bytearray()
        self.command_closed = False
        self.vok_lines = []
        self.vok_large_files = None
        self.vok_base_time = None
        self.vok_name = None
        self.vok_features = None

    # --- sockets -------------------------------------------------------------------------

    @staticmethod
    def _track(sock):
        _open_sockets.add(sock)
        return sock

    def _connect_port(self, port, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            family = socket.AF_INET6 if ":" in self.host else socket.AF_INET
            sock = self._track(socket.socket(family, socket.SOCK_STREAM))
            sock.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                sock.connect((self.host, port))
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                sock.settimeout(None)
                return sock
            except OSError as error:
                last = error
                self._drop(sock)
                time.sleep(0.05)
        raise PeerTimeout("could not connect to %s:%d: %s" % (self.host, port, last))

    def connect_command(self, timeout=10):
        """Connects the command channel to a waiting VOK (retried until it listens); a host
        with a colon, such as "::1", is reached over IPv6."""
        self.command = self._connect_port(COMMAND_PORT, timeout)
        return self

    def connect_data(self, timeout=10):
        self.data = self._connect_port(DATA_PORT, timeout)
        return self

    def connect(self, host=None, timeout=10, data=True):
        """Connects the command channel, then (unless data=False) the data channel. The data
        connection is made only once VOK's first handshake bytes have arrived, so VOK has
        accepted the command connection before the data connection reaches it (as with a
        real peer, which connects its data channel after its command channel is up)."""
        if host:
            self.host = host
        self.connect_command(timeout)
        if data:
            self.wait_for_bytes(timeout)
            self.connect_data(timeout)
        return self

    def wait_for_bytes(self, timeout=10):
        """Waits until VOK has sent something on the command channel (kept for read_line)."""
        if not self._command_buffer:
            self._fill(timeout)
        return bool(self._command_buffer)

    def listen(self, host=None):
        """Listens on 9999 and 10000 for a VOK that sends a connection request."""
        for port in (COMMAND_PORT, DATA_PORT):
            sock = self._track(socket.socket(socket.AF_INET, socket.SOCK_STREAM))
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind((host or self.host, port))
            sock.listen(2)
            self._listeners.append(sock)
        return self

    def _accept_on(self, listener, timeout):
        ready, _, _ = select.select([listener], [], [], timeout)
        if not ready:
            raise PeerTimeout("no connection on port %d within %.1f s" % (listener.getsockname()[1], timeout))
        sock, _ = listener.accept()
        self._track(sock)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock

    def accept_command(self, timeout=10):
        self.command = self._accept_on(self._listeners[0], timeout)
        return self

    def accept_data(self, timeout=10):
        self.data = self._accept_on(self._listeners[1], timeout)
        return self

    def accept(self, timeout=10, data=True):
        """Accepts VOK's command connection, then (unless data=False) its data connection."""
        self.accept_command(timeout)
        if data:
            self.accept_data(timeout)
        return self

    def _drop(self, sock):
        if sock is None:
            return
        try:
            sock.close()
        except OSError:
            pass
        _open_sockets.discard(sock)

    def close_data(self):
        self._drop(self.data)
        self.data = None

    def close_command(self):
        self._drop(self.command)
        self.command = None

    def close(self):
        """Closes every socket of this peer; safe to call more than once."""
        self.close_data()
        self.close_command()
        for sock in self._listeners:
            self._drop(sock)
        self._listeners = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- command channel -----------------------------------------------------------------

    def send_raw(self, data):
        """Sends bytes on the command channel exactly as given."""
        self.command.sendall(_bytes(data, self.encoding))

    def send_line(self, line):
        """Sends one command line and its NUL."""
        self.send_raw(_bytes(line, self.encoding) + b"\0")

    def send_lines(self, *lines):
        """Sends several lines in one write (so that they arrive together)."""
        self.send_raw(b"".join(_bytes(line, self.encoding) + b"\0" for line in lines))

    def _fill(self, timeout):
        ready, _, _ = select.select([self.command], [], [], max(0.0, timeout))
        if not ready:
            return False
        chunk = self.command.recv(65536)
        if not chunk:
            self.command_closed = True
            raise PeerClosed("VOK closed the command channel; pending %r" % bytes(self._command_buffer))
        self._command_buffer += chunk
        return True

    def read_line(self, timeout=10):
        """The next line from VOK, without its NUL, as exact bytes."""
        deadline = time.monotonic() + timeout
        while True:
            index = self._command_buffer.find(b"\0")
            if index >= 0:
                line = bytes(self._command_buffer[:index])
                del self._command_buffer[:index + 1]
                self.vok_lines.append(line)
                return line
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not self._fill(remaining):
                raise PeerTimeout("no line from VOK within %.1f s (pending %r)" %
                                  (timeout, bytes(self._command_buffer)))

    @staticmethod
    def _matches(line, pattern, encoding):
        if isinstance(pattern, re.Pattern):
            return pattern.search(line) is not None
        return line.startswith(_bytes(pattern, encoding))

    def expect_line(self, pattern, timeout=10):
        """Reads the next line; it must start with the given prefix (str or bytes) or match the
        compiled regular expression (over bytes). Returns the line."""
        line = self.read_line(timeout)
        if not self._matches(line, pattern, self.encoding):
            raise AssertionError("expected a line like %r, got %r" % (pattern, line))
        return line

    def read_lines_until(self, pattern, timeout=10):
        """Reads lines until one matches (prefix or regex); returns all of them, that one last."""
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise PeerTimeout("no line like %r within %.1f s; got %r" % (pattern, timeout, lines))
            line = self.read_line(remaining)
            lines.append(line)
            if self._matches(line, pattern, self.encoding):
                return lines

    def read_lines_for(self, duration):
        """Every line that arrives within the given time (for checking that nothing comes)."""
        deadline = time.monotonic() + duration
        lines = []
        try:
            while True:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return lines
                lines.append(self.read_line(remaining))
        except PeerTimeout:
            return lines

    def wait_closed(self, timeout=10):
        """True when VOK closes the command channel within the time; lines on the way are kept
        in vok_lines."""
        deadline = time.monotonic() + timeout
        try:
            while True:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                if self._fill(remaining):
                    while self._command_buffer.find(b"\0") >= 0:
                        self.read_line(0)
        except PeerClosed:
            return True
        except OSError:
            self.command_closed = True
            return True

    # --- handshake -----------------------------------------------------------------------

    def handshake(self, large_files=True, base_time=(0x12345678, 0x01A2B3C4), name="PEER",
                  send_basetime=True, read=True, timeout=10, features=None):
        """Sends LARGEFILE (optional), BASETIME (optional), the capability line (only when
        features, a bytes such as b"TOTALS", is given: a peer that knows no extension sends
        none) and HELLO, then reads VOK's handshake lines and returns them. VOK's
        announcements are kept in vok_large_files, vok_base_time, vok_features and vok_name."""
        lines = []
        if large_files:
            lines.append(b"LARGEFILE")
        if send_basetime:
            lines.append(basetime_line(*base_time))
        if features is not None:
            lines.append(b"FEATURES " + features)
        lines.append(hello_line(name, self.encoding))
        self.send_lines(*lines)
        if not read:
            return None
        return self.read_handshake(timeout)

    def read_handshake(self, timeout=10):
        """Reads VOK's LARGEFILE, BASETIME and HELLO lines (checked for form) and returns them.
        The capability line VOK sends before its HELLO ("FEATURES ..."), which a peer that
        knows no extension ignores, is kept in vok_features and left out of the result."""
        got = [self.read_line(timeout) for _ in range(3)]
        self.vok_features = None
        if got[2].startswith(b"FEATURES "):
            self.vok_features = got[2][len(b"FEATURES "):].split()
            got[2] = self.read_line(timeout)
        if got[0] != b"LARGEFILE" or not got[1].startswith(b"BASETIME ") or not got[2].startswith(b"HELLO "):
            raise AssertionError("unexpected handshake from VOK: %r" % got)
        self.vok_large_files = True
        self.vok_base_time = parse_basetime(got[1])
        self.vok_name = got[2][len(b"HELLO "):]
        return got

    # --- data channel --------------------------------------------------------------------

    def send_data(self, data):
        self.data.sendall(data)

    def read_data(self, count, timeout=10):
        """Exactly count bytes from the data channel."""
        deadline = time.monotonic() + timeout
        out = bytearray()
        while len(out) < count:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.data], [], [], max(0.0, remaining))
            if not ready:
                raise PeerTimeout("got %d of %d data bytes within %.1f s" % (len(out), count, timeout))
            chunk = self.data.recv(min(1 << 20, count - len(out)))
            if not chunk:
                raise PeerClosed("VOK closed the data channel after %d of %d bytes" % (len(out), count))
            out += chunk
        return bytes(out)

    def read_data_for(self, duration, limit=1 << 30):
        """Whatever arrives on the data channel within the given time."""
        deadline = time.monotonic() + duration
        out = bytearray()
        while len(out) < limit:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select([self.data], [], [], remaining)
            if not ready:
                break
            chunk = self.data.recv(1 << 20)
            if not chunk:
                break
            out += chunk
        return bytes(out)

    def next_event(self, timeout=10):
        """Whichever comes first from VOK: ("line", bytes) for a command line (without its NUL,
        kept in vok_lines too) or ("data", bytes) for bytes that arrived on the data channel;
        None when nothing came within the time. Lines already received come before any data
        that arrives later, so the events keep the order in which this peer saw them."""
        deadline = time.monotonic() + timeout
        while True:
            if self._command_buffer.find(b"\0") >= 0:
                return "line", self.read_line(0)
            remaining = deadline - time.monotonic()
            if remaining < 0:
                return None
            ready, _, _ = select.select([self.command, self.data], [], [], remaining)
            if not ready:
                return None
            if self.command in ready:
                self._fill(0)
                continue
            chunk = self.data.recv(1 << 20)
            if not chunk:
                raise PeerClosed("VOK closed the data channel")
            return "data", chunk
