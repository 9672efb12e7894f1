"""The application shell as a user meets it: the ways the program ends and their exit codes,
the About box, the keys reaching the active window through the accelerator table, and the
Japanese texts of a Japanese start."""

import voktest
from voktest import VokTestCase

IDLE_STATUS_JA = "保存先を設定し、「接続要求を送る」または「接続要求を待つ」を選択してください。"


class ShellTest(VokTestCase):
    def test_ctrl_q_ends_with_exit_code_zero(self):
        vok = self.start_vok("a")
        vok.shortcut("q")
        self.assertEqual(vok.wait_exit(15), 0)

    def test_closing_any_window_ends_the_program(self):
        # The main window's close box, and a close request to a hidden window, end the run
        # exactly like Quit.
        for cls in ("VOK_Main", "VOK_EventLog", "VOK_SaveTo"):
            with self.subTest(window=cls):
                vok = self.start_vok("close-" + cls)
                vok.driver.call("close", vok.window(cls))
                self.assertEqual(vok.wait_exit(15), 0)

    def test_about_box_names_the_product_and_version(self):
        vok = self.start_vok("a")
        vok.post_command(voktest.CMD_ABOUT)
        self.assertEqual(vok.wait_message_box(), ("VOK", "Vokato  Ver. 0.13"))
        vok.dismiss_message_box()
        self.assertTrue(vok.alive())

    def test_tab_key_reaches_the_message_line(self):
        vok = self.start_vok("a")
        vok.focus("send_list_box")
        vok.key("send_list_box", voktest.VK_TAB)
        vok.wait_for(lambda: vok.focused() == str(vok.hwnd("message_line")), 5,
                     "Tab did not move the focus to the message line")

    def test_japanese_start_shows_japanese_texts(self):
        vok = self.start_vok("ja", language="-JAPANESE")
        self.assertEqual(vok.text("save_to_label"), "保存先：")
        self.assertEqual(vok.text_bytes("save_to_label"), "保存先：".encode("cp932"))
        self.assertEqual(vok.text("status_line"), IDLE_STATUS_JA)
        self.assertEqual(vok.title("VOK_EventLog"), "通信ログの表示")
        self.assertEqual(vok.text("browse", "VOK_SaveTo"), "参照")
        self.assertTrue(vok.text("free_space_pane").startswith("空き領域："), vok.text("free_space_pane"))
        self.assertEqual(vok.stop(), 0)


if __name__ == "__main__":
    voktest.main()
