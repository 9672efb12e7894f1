"""Smoke test of the test machinery against a real vok.exe: start-up, the main window's
controls in creation order, the save-to dialog, the log window and Quit."""

import os
import unittest

import voktest
from voktest import VokTestCase, win_path

IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."
IDLE_STATUS_JA = "保存先を設定し、「接続要求を送る」または「接続要求を待つ」を選択してください。"

# name, class, style, x, y, English text (None: not compared here)
MAIN_TABLE = [
    ("status_line", "Static", 0x5000008C, 8, 8, IDLE_STATUS),
    ("sending_line", "Static", 0x5000008C, 8, 88, ""),
    ("sending_progress", "msctls_progress32", 0x50000001, 8, 110, ""),
    ("sending_speed", "Static", 0x5000008C, 386, 110, ""),
    ("receiving_line", "Static", 0x5000008C, 8, 136, ""),
    ("receiving_progress", "msctls_progress32", 0x50000001, 8, 158, ""),
    ("receiving_speed", "Static", 0x5000008C, 386, 158, ""),
    ("save_to_label", "Static", 0x5000008C, 8, 32, "Save to:"),
    ("save_to_pane", "MyEdit", 0x50000880, 80, 32, None),
    ("free_space_pane", "Static", 0x5000008C, 8, 56, None),
    ("counter_pane", "Static", 0x50000082, 392, 56, None),
    ("send_list_box", "Listbox", 0x50200000, 8, 184, ""),
    ("latest_log_pane", "MyEdit", 0x500008C4, 8, 264, None),
    ("message_line", "MyEdit", 0x50000080, 8, 380, ""),
    ("disconnect_button", "Button", 0x40000000, 536, 4, "Disconnect"),
    ("resume_now_button", "Button", 0x50000000, 536, 88, "Resume Now"),
    ("dont_resume_button", "Button", 0x50000000, 423, 88, "Don't Resume"),
]


class MachineryTest(VokTestCase):
    def test_main_window_controls_in_creation_order(self):
        vok = self.start_vok("a")
        controls = vok.controls()
        self.assertEqual(len(controls), len(MAIN_TABLE), controls)
        for control, (name, cls, style, x, y, text) in zip(controls, MAIN_TABLE):
            with self.subTest(control=name):
                self.assertEqual(control.cls.lower(), cls.lower())
                # Only the bits the program asks for are compared: the system may add its own.
                self.assertEqual(control.style & style, style, hex(control.style))
                self.assertEqual(bool(control.style & 0x10000000), control.initially_visible)
                self.assertEqual((control.x, control.y), (x, y))
                if text is not None:
                    self.assertEqual(control.text(), text)
        # Hidden at start-up, as ReturnToIdle leaves them.
        self.assertFalse(vok.visible("resume_now_button"))
        self.assertFalse(vok.visible("dont_resume_button"))
        self.assertIn(voktest.BANNER, vok.latest_log)
        self.assertTrue(vok.title().startswith("VOK  "), vok.title())
        for cls in voktest.WINDOW_CONTROLS:
            with self.subTest(window=cls):
                self.assertEqual(len(vok.controls(cls)), len(voktest.WINDOW_CONTROLS[cls]))
        self.assertEqual(vok.stop(), 0)

    def test_save_to_folder_and_log_window(self):
        vok = self.start_vok("a")
        inbox = self.folder("in box")
        vok.set_save_to(inbox)
        self.assertEqual(vok.save_to_pane, win_path(inbox) + "\\(RemoteHost)\\")
        vok.set_save_to(inbox, use_peer_folder=False)
        self.assertEqual(vok.save_to_pane, win_path(inbox) + "\\")
        self.assertTrue(vok.free_space_pane)

        lines = vok.log_lines()
        self.assertEqual(lines[0], voktest.BANNER)
        self.assertIn(voktest.SEPARATOR, lines)
        vok.open_log_window()
        self.assertIn(voktest.BANNER, vok.log())
        vok.close_log_window()
        self.assertFalse(vok.window_visible("VOK_EventLog"))

    def test_quit_by_accelerator_ends_with_code_zero(self):
        vok = self.start_vok("a")
        vok.accelerator(voktest.CMD_QUIT)
        self.assertEqual(vok.wait_exit(10), 0)

    def test_ctrl_q_keystroke_quits(self):
        vok = self.start_vok("a")
        vok.key("message_line", ord("Q"), "ctrl")
        self.assertEqual(vok.wait_exit(10), 0)

    def test_kill_and_send_list(self):
        vok = self.start_vok("a")
        vok.queue("/tmp/some file.bin")
        vok.queue("C:\\x\\y")
        self.assertEqual(vok.send_list, ["Z:\\tmp\\some file.bin", "C:\\x\\y"])
        vok.clear_send_list()
        self.assertEqual(vok.send_list, [])
        self.assertGreater(vok.memory()[0], 0)
        self.assertNotEqual(vok.kill(), 0)
        self.assertFalse(vok.alive())

    def test_japanese_texts(self):
        vok = self.start_vok("ja", language="-JAPANESE")
        self.assertEqual(vok.text("save_to_label"), "保存先：")
        self.assertEqual(vok.status_line, IDLE_STATUS_JA)
        self.assertEqual(vok.text_bytes("disconnect_button"), "切断".encode("cp932"))
        self.assertEqual(vok.stop(), 0)


if __name__ == "__main__":
    voktest.main()
