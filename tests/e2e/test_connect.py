"""Two real VOKs connecting through the connect dialog: both roles, IPv4 and IPv6, messages
both ways, Disconnect from either side, the host list file, and the failures of connecting
and waiting."""

import os
import socket
import unittest

import voktest
from voktest import VokTestCase

IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."
HOST = socket.gethostname()


class ConnectTest(VokTestCase):
    def pair(self):
        waiting = self.start_vok("waiting")
        waiting.set_save_to(self.folder("in-waiting"))
        asking = self.start_vok("asking")
        asking.set_save_to(self.folder("in-asking"))
        return waiting, asking

    def host_list(self, vok):
        path = os.path.join(vok.folder, "VOK$HOST.TXT")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as file:
            return file.read()

    def assert_idle(self, vok):
        vok.wait_for(lambda: vok.status_line == IDLE_STATUS and not vok.visible("disconnect_button"), 10)
        self.assertEqual(vok.log_lines()[-1], voktest.SEPARATOR)

    def connect_pair(self, waiting, asking, host):
        waiting.wait_for_connection()
        self.assertEqual(waiting.status_line, "Waiting for connection request. Click 'Disconnect' to cancel.")
        asking.connect(host)
        waiting.wait_connected()
        asking.wait_connected()

    def test_connect_talk_and_disconnect_from_either_side(self):
        waiting, asking = self.pair()
        self.assertIsNone(self.host_list(asking))
        self.connect_pair(waiting, asking, "  127.0.0.1 ;the other one  ")
        self.assertEqual(waiting.status_line, "Connected with %s [127.0.0.1]" % HOST)
        self.assertEqual(asking.status_line, "Connected with %s [127.0.0.1]" % HOST)
        self.assertEqual(self.host_list(asking), b"127.0.0.1 ;the other one\r\n")
        self.assertIsNone(self.host_list(waiting))

        asking.send_message("from asking")
        waiting.send_message("from waiting")
        for vok in (waiting, asking):
            vok.wait_for_log("%s>from asking" % HOST)
            vok.wait_for_log("%s>from waiting" % HOST)

        asking.disconnect()
        self.assert_idle(asking)
        self.assert_idle(waiting)

        # The same host again, differing only in letter case of the remark: not added twice.
        self.connect_pair(waiting, asking, "127.0.0.1 ;THE OTHER ONE")
        self.assertEqual(self.host_list(asking), b"127.0.0.1 ;the other one\r\n")
        waiting.disconnect()
        self.assert_idle(waiting)
        self.assert_idle(asking)

    def test_connect_over_ipv6(self):
        waiting, asking = self.pair()
        self.connect_pair(waiting, asking, "::1")
        self.assertEqual(waiting.status_line, "Connected with %s [::1]" % HOST)
        self.assertEqual(asking.status_line, "Connected with %s [::1]" % HOST)
        asking.send_message("over six")
        waiting.wait_for_log("%s>over six" % HOST)
        self.assertEqual(self.host_list(asking), b"::1\r\n")

    def test_refused_connection_logs_two_errors_and_remembers_nothing(self):
        asking = self.start_vok("asking")
        asking.connect("127.0.0.1")
        asking.wait_for_log("Error: No reply from remote host.")
        lines = asking.log_lines()
        refused = lines.index("Error: Unable to connect with remote host.")
        self.assertEqual(lines[refused + 1], "Error: No reply from remote host.")
        self.assertTrue(asking.counter_pane.startswith("2 Errors "), asking.counter_pane)
        self.assert_idle(asking)
        self.assertIsNone(self.host_list(asking))

    def test_unresolvable_name_is_reported_without_a_blank_and_named(self):
        # A malformed name fails in the resolver itself, so no name server is asked (the
        # tests run without a network, where a lookup would only "try again").
        for language, error in (("-ENGLISH", "Error:Host not found."),
                                ("-JAPANESE", "エラー：ホストが見つかりません。")):
            with self.subTest(language=language):
                asking = self.start_vok("asking" + language, language)
                asking.connect("no-such..host")
                line = asking.wait_for_log(error[:6])
                self.assertEqual(line, error + " no-such..host")
                if language == "-ENGLISH":
                    self.assert_idle(asking)
                asking.stop()

    def test_cancel_and_too_long_host_return_to_idle(self):
        asking = self.start_vok("asking")
        asking.open_connect_dialog()
        self.assertEqual(asking.status_line, "Please input remote host's address and push 'Connect' button.")
        asking.click("cancel", "VOK_Connect")
        self.assert_idle(asking)
        asking.connect("h" * 256)
        self.assert_idle(asking)
        self.assertNotIn("Error", asking.log())

    def test_waiting_while_the_port_is_taken(self):
        holder = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.addCleanup(holder.close)
        holder.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        # Earlier connections may have left the port in TIME_WAIT.
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("::", 9999))
        holder.listen(1)
        vok = self.start_vok("w")
        vok.post_command(voktest.CMD_WAIT)  # the message box would hold a sent command
        title, text = vok.wait_message_box()
        self.assertEqual(title, "VOK")
        self.assertEqual(text, "Unable to wait for connection request, for other process is using the port.")
        vok.dismiss_message_box()
        self.assertEqual(vok.status_line, IDLE_STATUS)
        self.assertFalse(vok.visible("disconnect_button"))
        # Nothing listens on the data port either.
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(probe.close)
        probe.settimeout(3)
        with self.assertRaises(ConnectionRefusedError):
            probe.connect(("127.0.0.1", 10000))
        holder.close()
        vok.wait_for_connection()


if __name__ == "__main__":
    voktest.main()
