"""VOKs on one network find each other: two or three PCs (network namespaces joined by a
bridge, each with a host name of its own) list each other in the connect dialog, over IPv4 and
IPv6, a VOK that is not visible stays unlisted, and choosing a line connects."""

import os
import socket
import time

import lan_helpers as lan
import voktest

IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."

LB_SETCURSEL = 0x0186
WM_COMMAND = 0x0111
LBN_SELCHANGE, LBN_DBLCLK = 1, 2
CMD_VISIBLE = 40030


def found(vok):
    """The lines of the connect dialog's list of VOKs found."""
    return [vok.driver.decode(f) for f in vok.driver.call("items", vok.hwnd("found_list", "VOK_Connect"))]


def lines_of(vok, name):
    return [line for line in found(vok) if line.split()[0] == name]


def choose(vok, index, notification):
    """Picks a line as a click on it would: selected, and the list's notification to the dialog."""
    list_box = vok.hwnd("found_list", "VOK_Connect")
    vok.driver.call("send", list_box, LB_SETCURSEL, index, 0)
    vok.driver.call("send", vok.window("VOK_Connect"), WM_COMMAND, notification << 16, "0x" + list_box)


class Discovery(voktest.VokTestCase):
    def setUp(self):
        super().setUp()
        self.lan = lan.Lan(self)

    def pc(self, host_name, language="-ENGLISH"):
        _, driver, address = self.lan.add_pc(host_name, "JAPANESE" in language)
        vok = lan.vok_on(self, driver, host_name, language)
        vok.set_save_to(self.folder("in-" + host_name))
        return vok, address

    def assert_lists(self, asking, name, address, within=1.0):
        """The dialog, opened now, lists the VOK by name on IPv4 and IPv6 within the time."""
        started = time.monotonic()
        asking.open_connect_dialog()
        voktest.wait_until(lambda: len(lines_of(asking, name)) >= 2, 5, 0.05,
                           "%s not listed twice: %r" % (name, found(asking)))
        self.assertLess(time.monotonic() - started, within + 0.5)  # the driver's own round trips
        addresses = sorted(line.split()[1] for line in lines_of(asking, name))
        self.assertIn(address, addresses)
        self.assertTrue(any(a.startswith("fe80:") and "%" in a for a in addresses), addresses)
        for line in lines_of(asking, name):
            self.assertEqual(line.split()[2], "waiting", line)
        return addresses

    def test_each_lists_the_other_by_name_and_address(self):
        here = self.start_vok("here")
        here.set_save_to(self.folder("in-here"))
        there, there_address = self.pc("vokpc-b")
        there.wait_for_connection()
        self.assert_lists(here, "vokpc-b", there_address)
        # Its own VOK is not listed, nor one that does not wait.
        self.assertEqual(len(found(here)), 2, found(here))
        here.click("cancel", "VOK_Connect")
        there.disconnect()
        voktest.wait_until(lambda: not there.visible("disconnect_button"), 5)
        # A cancelled dialog returns to idle at the next tick; a Wait before it is not taken.
        here.wait_for(lambda: here.status_line == IDLE_STATUS, 5)
        here.wait_for_connection()
        self.assert_lists(there, socket.gethostname(), lan.SUBNET + "1")

    def test_an_open_dialog_lists_a_vok_as_it_starts_to_wait(self):
        here = self.start_vok("here")
        there, there_address = self.pc("vokpc-b")
        here.open_connect_dialog()
        # Past the dialog's first query: only the announcement can bring it now.
        time.sleep(0.3)
        there.wait_for_connection()
        started = time.monotonic()
        voktest.wait_until(lambda: lines_of(here, "vokpc-b"), 3, 0.05, "not listed: %r" % found(here))
        self.assertLess(time.monotonic() - started, 1.5)

    def test_not_visible_is_not_listed_and_kept(self):
        here = self.start_vok("here")
        there, _ = self.pc("vokpc-b")
        there.command(CMD_VISIBLE)
        with open(os.path.join(there.folder, "VOK$OPTS.TXT"), "rb") as options:
            self.assertIn(b"VISIBLE=OFF", options.read())
        there.wait_for_connection()
        here.open_connect_dialog()
        # Two queries of the dialog go by unanswered.
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline:
            self.assertEqual(found(here), [])
            time.sleep(0.2)
        # Visible again while waiting: it announces itself at once.
        there.command(CMD_VISIBLE)
        voktest.wait_until(lambda: lines_of(here, "vokpc-b"), 2, 0.05, "not listed once visible")

    def connect_by_line(self, family, notification):
        here = self.start_vok("here")
        here.set_save_to(self.folder("in-here"))
        there, there_address = self.pc("vokpc-b")
        there.wait_for_connection()
        addresses = self.assert_lists(here, "vokpc-b", there_address)
        lines = found(here)
        index = next(i for i, line in enumerate(lines)
                     if (":" in line.split()[1]) == (family == socket.AF_INET6))
        address = lines[index].split()[1]
        choose(here, index, notification)
        self.assertEqual(here.text("host_entry", "VOK_Connect"), address)
        if notification == LBN_SELCHANGE:
            # A chosen line connects only when asked to, as a typed host would.
            self.assertTrue(here.window_visible("VOK_Connect"))
            here.click("connect", "VOK_Connect")
        here.wait_connected()
        there.wait_connected()
        self.assertIn(address.split("%")[0], there.status_line.replace("::ffff:", "") + " " + " ".join(addresses))

    def test_choosing_the_ipv4_line_and_connect_connects(self):
        self.connect_by_line(socket.AF_INET, LBN_SELCHANGE)

    def test_a_double_click_on_the_ipv6_line_connects(self):
        self.connect_by_line(socket.AF_INET6, LBN_DBLCLK)


if __name__ == "__main__":
    voktest.main()
