"""Drives real vok.exe processes under Wine for the wire-level and end-to-end tests.

Everything goes through the driver tools/vokdrive (vokdrive.exe, started once per test
process under Wine): processes by pid, windows found by class and process, controls by
creation order, and only standard window messages (WM_COMMAND with the menu and accelerator
ids, WM_SETTEXT, BM_CLICK, LB_ADDSTRING, WM_GETTEXT ...).

Environment (given by ctest): VOK_EXE, VOK_DRIVER, VOK_WINE_RUN, WINEPREFIX, VOK_BUILD.
Japanese runs use their own prefix ($VOK_JA_PREFIX, by default $VOK_BUILD/wine-e2e-ja, made
on first use) in the ja_JP.UTF-8 locale (code page 932) and a driver of their own; English
runs decode texts as cp1252.

Typical use:

    class MyTest(voktest.VokTestCase):
        def test_something(self):
            vok = self.start_vok("a")
            vok.set_save_to(self.folder("inbox"))
            vok.wait_for_connection()
            peer = self.peer().connect()
            peer.handshake()
            vok.wait_for_log("Connected with PEER")

Every process started and every peer made through a VokTestCase is stopped or closed when
the test ends, also when it fails; the log of every VOK is kept in $VOK_BUILD/e2e-logs.
"""

import atexit
import faulthandler
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import vokpeer

# Main window commands (menu items and accelerators).
CMD_SAVE_TO = 40001
CMD_QUIT = 40002
CMD_CONNECT = 40003
CMD_LOG_WINDOW = 40004
CMD_ABOUT = 40005
CMD_WAIT = 40006
CMD_ENTER = 40007
CMD_ESC = 40008
CMD_TAB = 40009
CMD_SHIFT_TAB = 40010
CMD_CLEAR_SEND_LIST = 40011

# Window messages used beyond the driver's own commands.
PBM_GETPOS = 0x0408

# Virtual keys for Vok.key().
VK_TAB, VK_RETURN, VK_ESCAPE = 0x09, 0x0D, 0x1B

# Child controls of each window, in creation order.
MAIN_CONTROLS = [
    "status_line", "sending_line", "sending_progress", "sending_speed", "receiving_line",
    "receiving_progress", "receiving_speed", "save_to_label", "save_to_pane", "free_space_pane",
    "counter_pane", "send_list_box", "latest_log_pane", "message_line", "disconnect_button",
    "resume_now_button", "dont_resume_button", "overall_sending_progress", "overall_sending_line",
    "overall_receiving_progress", "overall_receiving_line", "link_line",
]
WINDOW_CONTROLS = {
    "VOK_Main": MAIN_CONTROLS,
    "VOK_Prompt": ["name_box", "details", "choice1", "choice2", "choice3", "choice4",
                   "all_files_box", "ok"],
    "VOK_SaveTo": ["host_folder_box", "ok", "cancel", "browse", "label", "folder_pane",
                   "free_space_pane"],
    "VOK_Connect": ["host_entry", "connect", "cancel", "found_list"],
    "VOK_EventLog": ["log_pane", "refresh", "erase", "close"],
    "VOK_InputBox": ["edit", "ok", "cancel"],
    "VOK_Pairing": ["name_label", "name_box", "address_label", "address_line", "code_label",
                    "code_line", "advice", "trust", "dont_trust"],
    "VOK_TrustedPCs": ["list", "forget", "close"],
}

SEPARATOR = "-" * 77
BANNER = "********************* Vokato (Ver. 0.13) *********************"


class WaitTimeout(AssertionError):
    """A condition did not come true in time."""


class DriverError(RuntimeError):
    """The driver answered "err" or did not answer."""


def env(name, default=None):
    value = os.environ.get(name, default)
    if value is None:
        raise RuntimeError("%s is not set (run the test through ctest)" % name)
    return value


def wine_major_version():
    """The major version of the Wine the tests run under (8 for "wine-8.0"), 0 if unknown."""
    try:
        text = subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return 0
    match = re.match(r"wine-(\d+)", text.strip())
    return int(match.group(1)) if match else 0


def voktest_raw_utf8(field):
    return bytes.fromhex(field[1:]).decode("utf-8", "replace")


def win_path(unix_path):
    """The Wine form of a Unix path: /x/y -> Z:\\x\\y (a Windows path is returned unchanged)."""
    if re.match(r"^[A-Za-z]:\\", unix_path):
        return unix_path
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def unix_path(windows_path):
    """The Unix form of a Z: path: Z:\\x\\y -> /x/y."""
    if not re.match(r"^[Zz]:", windows_path):
        raise ValueError("not a Z: path: %r" % windows_path)
    rest = windows_path[2:].replace("\\", "/")
    return rest or "/"


def wait_until(predicate, timeout=10.0, interval=0.05, message=None):
    """Calls predicate until it returns a true value (returned) or the time is up (WaitTimeout).
    A window message that VOK did not answer within the driver's timeout (VOK busy) counts as
    "not yet"; the last such error is named if the time runs out."""
    deadline = time.monotonic() + timeout
    busy = None
    while True:
        try:
            value = predicate()
        except DriverError as error:
            if not str(error).endswith(": timeout"):
                raise
            busy, value = error, None
        if value:
            return value
        if time.monotonic() >= deadline:
            text = message or "condition not met within %.1f s" % timeout
            raise WaitTimeout(text + ("" if busy is None else " (last unanswered: %s)" % busy))
        time.sleep(interval)


def in_own_network_namespace():
    """True when the test runs as root in a network namespace of its own: scripts/process-test
    names it in VOK_NETNS."""
    return bool(os.environ.get("VOK_NETNS")) and os.geteuid() == 0


class PacedLoopback:
    """Paces the loopback of the test's own network namespace to a rate (Mbit/s) while the
    block runs, so that a receiver waits for data most of the time instead of writing; outside
    such a namespace (not root, or namespaces off) it does nothing. `paced` tells which."""

    def __init__(self, mbit):
        self.mbit = mbit
        self.paced = False

    def _tc(self, *args):
        return subprocess.run(["tc", "qdisc"] + list(args), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def __enter__(self):
        if in_own_network_namespace() and shutil.which("tc"):
            self.paced = self._tc("replace", "dev", "lo", "root", "tbf", "rate", "%dmbit" % self.mbit,
                                  "burst", "256kb", "latency", "100ms")
        return self

    def __exit__(self, *exc):
        if self.paced:
            self._tc("del", "dev", "lo", "root")
            self.paced = False


class TempDir:
    """A temporary folder removed by cleanup() (or at the end of a with block)."""

    def __init__(self, prefix="vok-"):
        base = os.environ.get("VOK_TMP") or None
        self.path = tempfile.mkdtemp(prefix=prefix, dir=base)

    def sub(self, *names):
        path = os.path.join(self.path, *names)
        os.makedirs(path, exist_ok=True)
        return path

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


# ----------------------------------------------------------------------------------------
# The driver


class Driver:
    """One vokdrive.exe under Wine, answering one line per command."""

    def __init__(self, japanese=False, timeout=20.0):
        self.japanese = japanese
        self.encoding = "cp932" if japanese else "cp1252"
        self.timeout = timeout
        environment = dict(os.environ)
        environment["WINEDEBUG"] = "-all"
        if japanese:
            prefix = os.environ.get("VOK_JA_PREFIX") or os.path.join(env("VOK_BUILD"), "wine-e2e-ja")
            environment.update(WINEPREFIX=prefix, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
            if not os.path.exists(os.path.join(prefix, "system.reg")):
                script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "wine-prefix")
                subprocess.run([script, prefix], env=environment, check=True)
        self.environment = environment
        self._lock = threading.Lock()
        # Once in a few hundred starts (seen in a fresh root) the driver's Wine process ends
        # its output before answering its first line, before any VOK is involved; it is
        # started once more, and says so.
        try:
            self._start()
        except DriverError as error:
            if "ended" not in str(error):
                raise
            print("the test driver ended at its start (%s); starting it again" % error, flush=True)
            self._stop_process()
            self._start()

    def _start(self):
        self.process = subprocess.Popen([env("VOK_WINE_RUN"), env("VOK_DRIVER")], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=self.environment)
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read_answers, daemon=True)
        self._reader.start()
        self.call("hello", timeout=60)

    def _stop_process(self):
        try:
            self.process.kill()
            self.process.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            pass
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass

    def _read_answers(self):
        for raw in self.process.stdout:
            line = raw.decode("ascii", "replace").rstrip("\r\n")
            if line.startswith("ok") or line.startswith("err"):
                self._answers.put(line)
        self._answers.put(None)

    def call(self, *args, timeout=None):
        """Sends one command; returns the answer's fields (list of str) or raises DriverError."""
        line = " ".join(str(a) for a in args)
        with self._lock:
            if self.process.poll() is not None:
                raise DriverError("the driver has ended")
            self.process.stdin.write((line + "\n").encode("ascii"))
            self.process.stdin.flush()
            try:
                answer = self._answers.get(timeout=timeout or self.timeout)
            except queue.Empty:
                raise DriverError("no answer to %r" % line)
        if answer is None:
            raise DriverError("the driver ended while answering %r" % line)
        word, _, rest = answer.partition(" ")
        if word != "ok":
            raise DriverError("%s: %s" % (line[:200], rest))
        return rest.split() if rest else []

    # --- text codec ----------------------------------------------------------------------

    def encode(self, text):
        """A text argument: "x" and the hex of its ANSI bytes."""
        data = text if isinstance(text, (bytes, bytearray)) else text.encode(self.encoding)
        return "x" + bytes(data).hex()

    @staticmethod
    def raw(field):
        return bytes.fromhex(field[1:])

    def decode(self, field):
        return self.raw(field).decode(self.encoding, "replace")

    # --- conveniences ----------------------------------------------------------------------

    def text(self, hwnd):
        return self.decode(self.call("text", hwnd)[0])

    def text_bytes(self, hwnd):
        return self.raw(self.call("text", hwnd)[0])

    def set_text(self, hwnd, text):
        self.call("settext", hwnd, self.encode(text))

    def windows(self, pid):
        """Top-level windows of a process: list of dicts hwnd, cls, visible, enabled, title."""
        out = []
        for record in self.call("windows", pid):
            hwnd, cls, visible, enabled, title = record.split(",")
            out.append({"hwnd": hwnd, "cls": self.decode(cls), "visible": visible == "1",
                        "enabled": enabled == "1", "title": self.decode(title)})
        return out

    def controls(self, hwnd):
        """Child controls of a window in creation order, as Control records."""
        out = []
        for record in self.call("controls", hwnd):
            f = record.split(",")
            out.append(Control(self, f[0], self.decode(f[1]), f[2] == "1", f[3] == "1", int(f[4], 16),
                               int(f[5], 16), int(f[6]), int(f[7]), int(f[8]), int(f[9]), self.decode(f[10])))
        return out

    def state(self, hwnd):
        """(exists, visible, enabled)."""
        return tuple(v == "1" for v in self.call("state", hwnd))

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("quit", timeout=5)
            except DriverError:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Control:
    """One child control as the driver saw it; text, visible and enabled are read again on use
    through the methods."""

    def __init__(self, driver, hwnd, cls, visible, enabled, style, exstyle, x, y, width, height, text):
        self.driver = driver
        self.hwnd = hwnd
        self.cls = cls
        self.initially_visible = visible
        self.initially_enabled = enabled
        self.style = style
        self.exstyle = exstyle
        self.x, self.y, self.width, self.height = x, y, width, height
        self.initial_text = text

    def text(self):
        return self.driver.text(self.hwnd)

    def visible(self):
        return self.driver.state(self.hwnd)[1]

    def enabled(self):
        return self.driver.state(self.hwnd)[2]

    def __repr__(self):
        return "Control(%s %s %r)" % (self.hwnd, self.cls, self.initial_text)


_drivers = {}


def driver(japanese=False):
    """The driver of this test process for the language's prefix (started on first use)."""
    if japanese not in _drivers:
        _drivers[japanese] = Driver(japanese)
    return _drivers[japanese]


def _close_drivers():
    for d in list(_drivers.values()):
        d.close()
    _drivers.clear()


atexit.register(_close_drivers)

# ----------------------------------------------------------------------------------------
# One VOK


class Vok:
    """One copy of vok.exe in a folder of its own, started and driven through the driver."""

    def __init__(self, name, language="-ENGLISH", base=None, args=None, exe=None):
        self.name = name
        self.language = language
        self.japanese = "JAPANESE" in (language or "").upper()
        self.driver = driver(self.japanese)
        self.encoding = self.driver.encoding
        self._own_base = None
        if base is None:
            self._own_base = TempDir()
            base = self._own_base.path
        self.folder = os.path.join(base, name)
        os.makedirs(self.folder, exist_ok=True)
        self.exe = os.path.join(self.folder, "vok.exe")
        shutil.copyfile(exe or env("VOK_EXE"), self.exe)
        self.args = language if args is None else args
        self.pid = None
        self.windows = {}
        self.ctl = {}
        self.exit_status = None

    # --- life ----------------------------------------------------------------------------

    def start(self, timeout=30):
        """Starts the process and waits until the main window is visible; reads every window's
        controls once, in creation order."""
        fields = self.driver.call("start", self.driver.encode(win_path(self.exe)),
                                  self.driver.encode(self.args or ""))
        self.pid = int(fields[0])
        self.exit_status = None   # a run before may have left its own

        def main_visible():
            if not self.alive():
                raise AssertionError("vok %s ended during start-up (exit code %s)" %
                                     (self.name, self.exit_code(0)))
            return any(w["cls"] == "VOK_Main" and w["visible"] for w in self.driver.windows(self.pid))

        wait_until(main_visible, timeout, 0.1, "the main window of %s did not appear" % self.name)
        self.refresh_windows()
        return self

    def refresh_windows(self):
        """Finds the program's top-level windows by class and their controls by creation order."""
        self.windows = {w["cls"]: w["hwnd"] for w in self.driver.windows(self.pid)}
        self.ctl = {}
        for cls, names in WINDOW_CONTROLS.items():
            if cls not in self.windows:
                continue
            controls = self.driver.controls(self.windows[cls])
            self.ctl[cls] = {name: control for name, control in zip(names, controls)}
            self.ctl[cls]["_all"] = controls

    def alive(self):
        return self.pid is not None and self.driver.call("alive", self.pid)[0] == "1"

    def exit_code(self, timeout=10):
        """The exit code once the process has ended (None if it still runs after the timeout)."""
        if self.exit_status is not None:
            return self.exit_status
        try:
            self.exit_status = int(self.driver.call("exitcode", self.pid, int(timeout * 1000),
                                                    timeout=timeout + 10)[0])
        except DriverError as error:
            if "running" in str(error):
                return None
            raise
        return self.exit_status

    def wait_exit(self, timeout=10):
        return self.exit_code(timeout)

    def stop(self, timeout=10):
        """Quit (command 40002); kills the process if it does not end. Returns the exit code."""
        if self.pid is None:
            return None
        if self.alive():
            try:
                self.driver.call("postcommand", self.main, CMD_QUIT)
            except DriverError:
                pass
            if self.exit_code(timeout) is None:
                self.kill()
        return self.exit_code(5)

    def kill(self):
        """Ends the process at once, as a crash would."""
        if self.pid is not None:
            self.driver.call("kill", self.pid)
            return self.exit_code(5)
        return None

    def cleanup(self):
        if self._own_base:
            self._own_base.cleanup()

    # --- windows and controls ------------------------------------------------------------

    @property
    def main(self):
        return self.windows["VOK_Main"]

    def window(self, cls):
        """The hwnd of the program's top-level window of that class."""
        return self.windows[cls]

    def controls(self, cls="VOK_Main"):
        """The child controls of a window, in creation order (as read at start-up)."""
        return self.ctl[cls]["_all"]

    def control(self, name, cls="VOK_Main"):
        return self.ctl[cls][name]

    def hwnd(self, name, cls="VOK_Main"):
        return self.ctl[cls][name].hwnd

    def text(self, name, cls="VOK_Main"):
        return self.driver.text(self.hwnd(name, cls))

    def text_bytes(self, name, cls="VOK_Main"):
        return self.driver.text_bytes(self.hwnd(name, cls))

    def set_text(self, name, text, cls="VOK_Main"):
        self.driver.set_text(self.hwnd(name, cls), text)

    def click(self, name, cls="VOK_Main"):
        self.driver.call("click", self.hwnd(name, cls))

    def checked(self, name, cls):
        return self.driver.call("check", self.hwnd(name, cls))[0] == "1"

    def set_checked(self, name, cls, value):
        self.driver.call("setcheck", self.hwnd(name, cls), 1 if value else 0)

    def visible(self, name=None, cls="VOK_Main"):
        """Whether a control (or, with name None, the window of class cls) is visible."""
        hwnd = self.windows[cls] if name is None else self.hwnd(name, cls)
        return self.driver.state(hwnd)[1]

    def enabled(self, name=None, cls="VOK_Main"):
        hwnd = self.windows[cls] if name is None else self.hwnd(name, cls)
        return self.driver.state(hwnd)[2]

    def window_visible(self, cls):
        return self.driver.state(self.windows[cls])[1]

    def title(self, cls="VOK_Main"):
        return self.driver.text(self.windows[cls])

    def command(self, command_id, high=0, cls="VOK_Main"):
        """Sends WM_COMMAND with the id (high word 0: menu; 1: accelerator) to a window."""
        self.driver.call("command", self.windows[cls], command_id, high)

    def accelerator(self, command_id, cls="VOK_Main"):
        """The command as the accelerator table delivers it (high word 1)."""
        self.command(command_id, 1, cls)

    def post_command(self, command_id, high=0, cls="VOK_Main"):
        self.driver.call("postcommand", self.windows[cls], command_id, high)

    def focus(self, name, cls="VOK_Main"):
        self.driver.call("focus", self.hwnd(name, cls))

    def focused(self):
        """The hwnd that has the keyboard focus in VOK's thread."""
        return self.driver.call("getfocus", self.main)[0]

    def key(self, name, vk, modifiers="", cls="VOK_Main"):
        """A keystroke delivered to a control of VOK (see vokdrive's key command)."""
        args = ["key", self.hwnd(name, cls), vk] + ([modifiers] if modifiers else [])
        self.driver.call(*args)

    def shortcut(self, letter, name="message_line", cls="VOK_Main"):
        """Presses Ctrl+letter as real keystrokes into a control of VOK, so the accelerator table
        decides (a shortcut whose menu item is grayed sends nothing). Menus of another process
        cannot be read under Wine, so this is how a test sees that an item is grayed."""
        self.key(name, ord(letter.upper()), "ctrl", cls)

    def progress(self, name):
        return int(self.driver.call("send", self.hwnd(name), PBM_GETPOS, 0, 0)[0])

    def rect(self, cls="VOK_Main"):
        return tuple(int(v) for v in self.driver.call("rect", self.windows[cls]))

    def move(self, x, y, cls="VOK_Main"):
        """Places one of VOK's windows at screen position x, y (for pictures of two instances)."""
        self.driver.call("move", self.windows[cls], x, y)

    def handles(self):
        """The process's handle count (Wine 8 answers 0 for another process)."""
        return int(self.driver.call("handles", self.pid)[0])

    def memory(self):
        """(working set, peak working set, private bytes)."""
        return tuple(int(v) for v in self.driver.call("memory", self.pid))

    # --- the main window's texts ---------------------------------------------------------

    status_line = property(lambda self: self.text("status_line"))
    sending_line = property(lambda self: self.text("sending_line"))
    sending_speed = property(lambda self: self.text("sending_speed"))
    sending_progress = property(lambda self: self.progress("sending_progress"))
    receiving_line = property(lambda self: self.text("receiving_line"))
    receiving_speed = property(lambda self: self.text("receiving_speed"))
    receiving_progress = property(lambda self: self.progress("receiving_progress"))
    save_to_pane = property(lambda self: self.text("save_to_pane"))
    free_space_pane = property(lambda self: self.text("free_space_pane"))
    counter_pane = property(lambda self: self.text("counter_pane"))
    latest_log = property(lambda self: self.text("latest_log_pane"))
    message_line = property(lambda self: self.text("message_line"))

    @property
    def send_list(self):
        """The SendList entries, in order."""
        return [self.driver.decode(f) for f in self.driver.call("items", self.hwnd("send_list_box"))]

    def queue(self, path):
        """Appends a path (Unix paths become Z: paths) to the SendList, as a drop would."""
        self.driver.call("addstring", self.hwnd("send_list_box"), self.driver.encode(win_path(path)))

    @property
    def send_list_wide(self):
        """The SendList entries as the names they are, whatever the code page writes."""
        return [voktest_raw_utf8(f) for f in self.driver.call("items8", self.hwnd("send_list_box"))]

    def queue_wide(self, path):
        """Appends a path to the SendList as the wide text it is (any name, not only those the
        system's code page writes), as a drop would."""
        self.driver.call("addstring8", self.hwnd("send_list_box"), "x" + win_path(path).encode("utf-8").hex())

    def clear_send_list(self):
        self.accelerator(CMD_CLEAR_SEND_LIST)

    # --- the log -------------------------------------------------------------------------

    def log(self, refresh=True):
        """The whole log. The log window's pane follows the log while the window is hidden; while
        it is shown, Refresh is pressed first when it is offered (refresh=False reads the pane
        as it stands)."""
        if refresh and self.window_visible("VOK_EventLog") and self.visible("refresh", "VOK_EventLog"):
            self.click("refresh", "VOK_EventLog")
        return self.text("log_pane", "VOK_EventLog")

    def log_lines(self):
        return [line for line in self.log().split("\r\n") if line]

    def wait_for_log(self, pattern, timeout=10):
        """Waits until the log holds the text (or matches the compiled regex); returns the match
        (the matching line for a text)."""
        def found():
            text = self.log()
            if isinstance(pattern, re.Pattern):
                return pattern.search(text)
            for line in text.split("\r\n"):
                if pattern in line:
                    return line
            return None
        try:
            return wait_until(found, timeout, 0.1)
        except WaitTimeout:
            raise WaitTimeout("%s: %r not logged within %.1f s; log:\n%s" %
                              (self.name, pattern, timeout, self.log()))

    def wait_for(self, predicate, timeout=10, message=None):
        return wait_until(predicate, timeout, 0.05, message)

    def open_log_window(self):
        self.command(CMD_LOG_WINDOW)
        wait_until(lambda: self.window_visible("VOK_EventLog"), 5)

    def close_log_window(self):
        self.click("close", "VOK_EventLog")
        wait_until(lambda: not self.window_visible("VOK_EventLog"), 5)

    # --- receiving folder ----------------------------------------------------------------

    def set_save_to(self, folder, use_peer_folder=True):
        """Sets the receiving folder and the per-peer folder option through the save-to dialog."""
        self.command(CMD_SAVE_TO)
        wait_until(lambda: self.window_visible("VOK_SaveTo"), 5, message="save-to dialog not shown")
        path = win_path(folder)
        if not path.endswith("\\"):
            path += "\\"
        self.set_text("folder_pane", path, "VOK_SaveTo")
        self.set_checked("host_folder_box", "VOK_SaveTo", use_peer_folder)
        self.click("ok", "VOK_SaveTo")
        wait_until(lambda: not self.window_visible("VOK_SaveTo"), 5, message="save-to dialog stayed")

    # --- connections ---------------------------------------------------------------------

    def wait_for_connection(self, timeout=10):
        """Waits for a connection request (40006); returns when the Disconnect button shows."""
        self.command(CMD_WAIT)
        wait_until(lambda: self.visible("disconnect_button"), timeout,
                   message="%s: Disconnect not shown after 'wait'; status %r" % (self.name, self.status_line))

    def open_connect_dialog(self):
        self.command(CMD_CONNECT)
        wait_until(lambda: self.window_visible("VOK_Connect"), 5, message="connect dialog not shown")

    def connect(self, host="127.0.0.1"):
        """Sends a connection request to the host through the connect dialog."""
        self.open_connect_dialog()
        self.set_text("host_entry", host, "VOK_Connect")
        self.click("connect", "VOK_Connect")

    def wait_connected(self, timeout=15):
        """Waits until both channels are up (Disconnect shown) and the peer's HELLO was accepted."""
        pattern = "接続" if self.japanese else "Connected with"
        wait_until(lambda: self.status_line.startswith(pattern) and self.visible("disconnect_button"),
                   timeout, 0.1, "%s: not connected; status %r" % (self.name, self.status_line))

    def disconnect(self):
        self.click("disconnect_button")

    def send_message(self, text):
        """Types the message into the MessageLine and presses Enter there."""
        self.set_text("message_line", text)
        self.focus("message_line")
        self.accelerator(CMD_ENTER)

    # --- existing-file prompt and rename box ---------------------------------------------

    def prompt_visible(self):
        return self.window_visible("VOK_Prompt")

    def prompt_texts(self):
        """(name box, details) of the existing-file prompt."""
        return self.text("name_box", "VOK_Prompt"), self.text("details", "VOK_Prompt")

    def choose(self, choice, apply_to_all=False):
        """Answers the prompt: choice 1 (if later), 2 (overwrite), 3 (rename), 4 (don't)."""
        self.click("choice%d" % choice, "VOK_Prompt")
        if apply_to_all:
            self.click("all_files_box", "VOK_Prompt")
        self.click("ok", "VOK_Prompt")

    def rename_visible(self):
        return self.window_visible("VOK_InputBox")

    def rename_text(self):
        return self.text("edit", "VOK_InputBox")

    def rename(self, new_name):
        """Types a new name into the rename box and presses OK."""
        self.set_text("edit", new_name, "VOK_InputBox")
        self.click("ok", "VOK_InputBox")

    def rename_cancel(self):
        self.click("cancel", "VOK_InputBox")

    # --- message boxes -------------------------------------------------------------------

    def message_box(self):
        """(title, text) of a visible message box of the process, or None."""
        fields = self.driver.call("messagebox", self.pid)
        if fields == ["none"]:
            return None
        return self.driver.decode(fields[1]), self.driver.decode(fields[2])

    def wait_message_box(self, timeout=10):
        return wait_until(self.message_box, timeout, 0.1, "%s: no message box" % self.name)

    def dismiss_message_box(self):
        self.driver.call("dismiss", self.pid)
        wait_until(lambda: self.message_box() is None, 5)


# ----------------------------------------------------------------------------------------
# unittest support


# Seconds one test method may take (ctest gives a whole file 600).
METHOD_TIME_LIMIT = int(os.environ.get("VOK_TEST_METHOD_LIMIT", "480"))


class VokTestCase(unittest.TestCase):
    """Gives each test a temporary folder and stops every VOK and closes every peer it made, in
    every case. The log of each VOK is written to $VOK_BUILD/e2e-logs/<test>.<name>.log before
    it is stopped."""

    def setUp(self):
        super().setUp()
        # A test that hangs is named, with the line it waits on, before ctest's own time limit
        # for the whole file ends it without a word.
        faulthandler.dump_traceback_later(METHOD_TIME_LIMIT, exit=True)
        self.addCleanup(faulthandler.cancel_dump_traceback_later)
        self.tmp = TempDir()
        self.addCleanup(self.tmp.cleanup)
        self._voks = []
        self._peers = []
        self.addCleanup(self._stop_everything)

    def folder(self, *names):
        """A fresh folder below the test's temporary folder."""
        return self.tmp.sub(*names)

    def make_vok(self, name="vok", language="-ENGLISH", args=None):
        vok = Vok(name, language, base=self.tmp.sub("programs"), args=args)
        self._voks.append(vok)
        return vok

    def start_vok(self, name="vok", language="-ENGLISH", args=None):
        return self.make_vok(name, language, args).start()

    def peer(self, encoding=None):
        peer = vokpeer.ScriptedPeer(encoding=encoding or "cp1252")
        self._peers.append(peer)
        return peer

    def _keep_log(self, vok):
        try:
            folder = os.path.join(env("VOK_BUILD"), "e2e-logs")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "%s.%s.log" % (self.id(), vok.name)), "w",
                      encoding="utf-8") as out:
                out.write(vok.log().replace("\r\n", "\n"))
        except Exception:  # a log that cannot be read must not hide the test's own result
            pass

    def _stop_everything(self):
        for peer in self._peers:
            peer.close()
        for vok in self._voks:
            if vok.pid is None:
                continue
            try:
                if vok.alive():
                    self._keep_log(vok)
                vok.stop(timeout=5)
            except Exception:
                try:
                    vok.kill()
                except Exception:
                    pass
        vokpeer.close_all_sockets()


def main():
    """unittest.main() with output that ctest shows well."""
    unittest.main(verbosity=2)
