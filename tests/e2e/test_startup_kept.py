"""What one run leaves beside the program for the next: the receiving folder chosen in the
save-to dialog (VOK$OPTS.TXT) and the log of every run (VOK$LOG.TXT), also of a run that was
killed; and what a run says when the kept folder is gone or the log file cannot be written."""

import os

import voktest
from voktest import VokTestCase, wait_until, win_path

BANNER = b"********************* Vokato (Ver. 0.13) *********************"


class KeptBetweenRunsTest(VokTestCase):
    def log_file(self, vok):
        try:
            with open(os.path.join(vok.folder, "VOK$LOG.TXT"), "rb") as kept:
                return kept.read()
        except FileNotFoundError:
            return b""

    def log_bytes(self, vok):
        return vok.text_bytes("log_pane", "VOK_EventLog")

    def test_log_file_holds_every_run_also_one_that_was_killed(self):
        vok = self.start_vok("a")
        first = self.log_bytes(vok)
        self.assertTrue(first.startswith(BANNER + b"\r\n"), first)
        # Each line is in the file once it is logged: a run killed like a crash loses none.
        wait_until(lambda: self.log_file(vok) == first, 5, message="the log file is not the log")
        vok.kill()
        self.assertEqual(self.log_file(vok), first)

        vok.start()
        vok.wait_for_connection()
        second = self.log_bytes(vok)
        self.assertEqual(vok.stop(), 0)
        self.assertEqual(self.log_file(vok), first + second)
        self.assertEqual(self.log_file(vok).count(BANNER), 2)

    def test_save_to_folder_is_kept_and_one_gone_falls_back_to_the_desktop(self):
        inbox = self.folder("inbox")
        vok = self.start_vok("a")
        default_pane = vok.save_to_pane
        desktop = default_pane[:-len("(RemoteHost)\\")]
        vok.set_save_to(inbox, use_peer_folder=False)
        self.assertEqual(vok.stop(), 0)

        # The per-peer option is on again at every start; the folder is the one chosen.
        vok.start()
        self.assertEqual(vok.save_to_pane, win_path(inbox) + "\\(RemoteHost)\\")
        self.assertEqual(vok.stop(), 0)

        os.rmdir(inbox)
        vok.start()
        self.assertEqual(vok.save_to_pane, default_pane)
        warnings = [line for line in vok.log_lines() if line.startswith("Warning:")]
        self.assertEqual(warnings, ["Warning: The folder to store the received files, %s\\, is not found; "
                                    "%s is used instead." % (win_path(inbox), desktop)])
        self.assertEqual(vok.counter_pane, "0 Error   1 Warning ")
        self.assertEqual(vok.stop(), 0)

        # The file still names it: a run that finds it again uses it.
        os.makedirs(inbox)
        vok.start()
        self.assertEqual(vok.save_to_pane, win_path(inbox) + "\\(RemoteHost)\\")
        self.assertEqual(vok.counter_pane, "")

    def test_log_file_that_cannot_be_written_is_said_once_and_left(self):
        for language, said in (("-ENGLISH", "Warning: The log cannot be written to "),
                               ("-JAPANESE", "警告：ログを ")):
            with self.subTest(language=language):
                vok = self.make_vok("full" + language, language)
                # Every write to it fails as on a full disk.
                os.symlink("/dev/full", os.path.join(vok.folder, "VOK$LOG.TXT"))
                vok.start()
                vok.wait_for_log(said)
                # The program goes on as before, without the file and without saying it again.
                vok.wait_for_connection()
                self.assertEqual([line for line in vok.log_lines() if line.startswith(said)],
                                 [said + win_path(vok.folder) + "\\VOK$LOG.TXT" +
                                  ("; from now on it is kept in the log window only." if language == "-ENGLISH"
                                   else " に書き込めません。これ以降のログはログウィンドウにだけ残ります。")])
                self.assertEqual(vok.stop(), 0)


if __name__ == "__main__":
    voktest.main()
