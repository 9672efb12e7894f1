"""Smoke test of the test machinery against a real vok.exe: start-up, the main window's
controls in creation order, the save-to dialog, the log window and Quit."""

import os
import unittest

import voktest
from voktest import VokTestCase, win_path

IDLE_STATUS = "Please set 'Save to' folder, and send or wait for 'Connection Request'."
IDLE_STATUS_JA = "保存先を設定し、「接続要求を送る」または「接続要求を待つ」を選択してください。"

WS_VISIBLE = 0x10000000
WS_VSCROLL = 0x00200000

# name, class, style (without WS_VISIBLE), visible once idle, x, y, English text (None: not
# compared here). The list box's WS_VSCROLL comes and goes with its scroll bar.
MAIN_TABLE = [
    ("status_line", "Static", 0x4000008C, True, 8, 8, IDLE_STATUS),
    ("sending_line", "Static", 0x4000008C, True, 8, 88, ""),
    ("sending_progress", "msctls_progress32", 0x40000001, True, 8, 110, ""),
    ("sending_speed", "Static", 0x4000008C, True, 386, 110, ""),
    ("receiving_line", "Static", 0x4000008C, True, 8, 136, ""),
    ("receiving_progress", "msctls_progress32", 0x40000001, True, 8, 158, ""),
    ("receiving_speed", "Static", 0x4000008C, True, 386, 158, ""),
    ("save_to_label", "Static", 0x4000008C, True, 8, 32, "Save to:"),
    ("save_to_pane", "MyEdit", 0x40000880, True, 80, 32, None),
    ("free_space_pane", "Static", 0x4000008C, True, 8, 56, None),
    ("counter_pane", "Static", 0x40000082, True, 392, 56, None),
    ("send_list_box", "Listbox", 0x40000000, True, 8, 184, ""),
    ("latest_log_pane", "MyEdit", 0x400008C4, True, 8, 264, None),
    ("message_line", "MyEdit", 0x40000080, True, 8, 380, ""),
    ("disconnect_button", "Button", 0x40000000, False, 536, 4, "Disconnect"),
    ("resume_now_button", "Button", 0x40000000, False, 536, 88, "Resume Now"),
    ("dont_resume_button", "Button", 0x40000000, False, 423, 88, "Don't Resume"),
    # Created after all the others, below the message line: the whole transfer on each side.
    ("overall_sending_progress", "msctls_progress32", 0x40000001, True, 8, 412, ""),
    ("overall_sending_line", "Static", 0x4000008C, True, 114, 412, ""),
    ("overall_receiving_progress", "msctls_progress32", 0x40000001, True, 8, 436, ""),
    ("overall_receiving_line", "Static", 0x4000008C, True, 114, 436, ""),
    # The last row: whether the connection is encrypted and the peer trusted.
    ("link_line", "Static", 0x4000008C, True, 8, 460, ""),
]


class MachineryTest(VokTestCase):
    def test_main_window_controls_in_creation_order(self):
        vok = self.start_vok("a")
        controls = vok.controls()
        self.assertEqual(len(controls), len(MAIN_TABLE), controls)
        for control, (name, cls, style, visible, x, y, text) in zip(controls, MAIN_TABLE):
            with self.subTest(control=name):
                self.assertEqual(control.cls.lower(), cls.lower())
                self.assertEqual(control.style & ~(WS_VISIBLE | WS_VSCROLL), style, hex(control.style))
                self.assertEqual(control.visible(), visible)
                self.assertEqual((control.x, control.y), (x, y))
                if text is not None:
                    self.assertEqual(control.text(), text)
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
        # A second byte 0x5C (表 is 95 5C) survives the list box both ways.
        vok.queue("C:\\表\\ファイル.txt")
        self.assertEqual(vok.send_list, ["C:\\表\\ファイル.txt"])
        self.assertEqual(vok.stop(), 0)


if __name__ == "__main__":
    voktest.main()
