"""Two real VOKs pairing through their windows: both show "Trust this PC?" with the same code,
one user answers with the keyboard, the other with the mouse; both then remember the other and
connect again without a question. A pairing forgotten in the Trusted PCs window is asked
about again, on both sides, and a "Don't trust" ends it. A VOK without the link is told apart
on both sides' link lines.

With VOK_PICTURES naming a folder (and an X display), the pairing window, both forms of the
link line (three) and the Trusted PCs window are saved there as PNGs."""

import os
import socket
import subprocess

import voktest
from voktest import VokTestCase, wait_until

HOST = socket.gethostname()
CMD_TRUSTED_PCS = 40031
LB_SETCURSEL = 0x0186
LANGUAGE = os.environ.get("VOK_PAIRING_LANGUAGE", "-ENGLISH")


class PairingTest(VokTestCase):
    def setUp(self):
        super().setUp()
        for name in ("VOK_TRUST_NEW_PEERS", "VOK_PAIRING_SECONDS"):
            self.setenv(name)
        self.japanese = "JAPANESE" in LANGUAGE
        self.texts = {
            "asked": "暗号化、まだ信頼されていない：%s" if self.japanese else "Encrypted, not trusted yet: %s",
            "trusted": "暗号化、信頼済み：%s" if self.japanese else "Encrypted, trusted: %s",
            "paired": "%s を信頼するPCにしました。" if self.japanese else "%s is now a trusted PC.",
        }

    def setenv(self, name, value=None):
        driver = self.make_vok("env", LANGUAGE).driver
        driver.call("setenv", driver.encode(name), *([driver.encode(value)] if value is not None else []))
        self.addCleanup(lambda: driver.call("setenv", driver.encode(name)))

    def picture(self, vok, cls, name):
        folder = os.environ.get("VOK_PICTURES")
        if not folder or not os.environ.get("DISPLAY"):
            return
        left, top, right, bottom = vok.rect(cls)
        geometry = "%dx%d+%d+%d" % (right - left, bottom - top, max(0, left), max(0, top))
        subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage",
                        os.path.join(folder, name + ".png")], check=True)

    def trust_lines(self, vok):
        path = os.path.join(vok.folder, "VOK$TRUST.TXT")
        with open(path) as kept:
            return kept.read().splitlines()[1:]

    def connect(self, waiting, asking):
        waiting.wait_for_connection()
        asking.connect("127.0.0.1")
        waiting.wait_connected()
        asking.wait_connected()

    def both_asked(self, waiting, asking):
        for vok in (waiting, asking):
            wait_until(lambda: vok.window_visible("VOK_Pairing"), 15, message="%s: no pairing window" % vok.name)
        code = waiting.text("code_line", "VOK_Pairing")
        self.assertRegex(code, r"^\d{6}$")
        self.assertEqual(asking.text("code_line", "VOK_Pairing"), code)
        for vok in (waiting, asking):
            self.assertEqual(vok.text("name_box", "VOK_Pairing"), HOST)
            self.assertEqual(vok.text("address_line", "VOK_Pairing"), "127.0.0.1")
            self.assertEqual(vok.text("link_line"), self.texts["asked"] % HOST)
        return code

    def wait_idle(self, vok):
        wait_until(lambda: not vok.visible("disconnect_button"), 15, message="%s: not idle" % vok.name)

    def test_two_voks_pair_through_their_windows_and_meet_again_without_a_question(self):
        waiting = self.start_vok("waiting", LANGUAGE)
        waiting.set_save_to(self.folder("in-waiting"))
        asking = self.start_vok("asking", LANGUAGE)
        asking.set_save_to(self.folder("in-asking"))
        if os.environ.get("VOK_PICTURES"):
            # Side by side, so that neither covers the other's windows.
            waiting.move(0, 0)
            asking.move(waiting.rect()[2] + 16, 0)
        self.connect(waiting, asking)
        code = self.both_asked(waiting, asking)
        self.picture(waiting, "VOK_Pairing", "pairing-window")
        self.picture(waiting, "VOK_Main", "link-line-asked")
        # A chat line typed now goes nowhere: nothing is sent before both said yes.
        asking.send_message("too early")
        # The keyboard: "Don't trust" has the focus, Tab moves it to "Trust", Enter presses it.
        waiting.accelerator(voktest.CMD_TAB, cls="VOK_Pairing")
        waiting.accelerator(voktest.CMD_ENTER, cls="VOK_Pairing")
        asking.click("trust", "VOK_Pairing")
        for vok, other in ((waiting, asking), (asking, waiting)):
            vok.wait_for_log(self.texts["paired"] % HOST)
            wait_until(lambda: vok.text("link_line") == self.texts["trusted"] % HOST, 10)
            self.assertFalse(vok.window_visible("VOK_Pairing"))
            fields = self.trust_lines(vok)[0].split("\t")
            self.assertEqual(len(self.trust_lines(vok)), 1)
            self.assertEqual(fields[1:], [code, HOST, HOST, "127.0.0.1"])
        self.assertNotIn("too early", waiting.log())
        self.picture(waiting, "VOK_Main", "link-line-trusted")
        asking.send_message("after the pairing")
        waiting.wait_for_log("%s>after the pairing" % HOST)

        # Again: both keys are known, no question.
        asking.disconnect()
        self.wait_idle(waiting)
        self.wait_idle(asking)
        self.connect(waiting, asking)
        for vok in (waiting, asking):
            wait_until(lambda: vok.text("link_line") == self.texts["trusted"] % HOST, 15)
            self.assertFalse(vok.window_visible("VOK_Pairing"))
        asking.send_message("known")
        waiting.wait_for_log("%s>known" % HOST)
        asking.disconnect()
        self.wait_idle(waiting)
        self.wait_idle(asking)

        # Forgotten on one side: both are asked again, and a "Don't trust" ends it on both.
        waiting.command(CMD_TRUSTED_PCS)
        wait_until(lambda: waiting.window_visible("VOK_TrustedPCs"), 5, message="no Trusted PCs window")
        rows = [waiting.driver.decode(f) for f in waiting.driver.call("items", waiting.hwnd("list", "VOK_TrustedPCs"))]
        self.assertEqual(len(rows), 2)
        self.assertEqual(rows[1].split(), [HOST, "127.0.0.1", code])
        self.picture(waiting, "VOK_TrustedPCs", "trusted-pcs-window")
        waiting.driver.call("send", waiting.hwnd("list", "VOK_TrustedPCs"), LB_SETCURSEL, 1, 0)
        waiting.click("forget", "VOK_TrustedPCs")
        self.assertEqual(self.trust_lines(waiting), [])
        waiting.click("close", "VOK_TrustedPCs")
        self.connect(waiting, asking)
        self.both_asked(waiting, asking)
        asking.click("dont_trust", "VOK_Pairing")
        refused = "このPCでペアリングを拒否しました" if self.japanese else "The pairing was refused on this PC"
        other_refused = "相手のPCはこのPCを信頼しませんでした" if self.japanese else "The other PC did not trust this PC"
        asking.wait_for_log(refused)
        waiting.wait_for_log(other_refused)
        self.wait_idle(waiting)
        self.wait_idle(asking)
        self.assertFalse(waiting.window_visible("VOK_Pairing"))
        self.assertEqual(self.trust_lines(waiting), [])
        self.assertEqual(len(self.trust_lines(asking)), 1)

        # A VOK that does not offer the link: both say so, and nobody is asked.
        asking.stop()
        self.setenv("VOK_FEATURES", "PIPELINE TOTALS")
        plain = self.start_vok("plain", LANGUAGE)
        if os.environ.get("VOK_PICTURES"):
            plain.move(waiting.rect()[2] + 16, 0)
        self.connect(waiting, plain)
        not_offered = {waiting: ("暗号化なし：接続先が暗号化接続に対応していません" if self.japanese
                                 else "Not encrypted: the peer does not offer it"),
                       plain: ("暗号化なし：このPCが暗号化接続を提供していません" if self.japanese
                               else "Not encrypted: this PC does not offer it")}
        for vok, text in not_offered.items():
            wait_until(lambda: vok.text("link_line") == text, 10, message="%s: %r" % (vok.name, vok.text("link_line")))
            self.assertFalse(vok.window_visible("VOK_Pairing"))
        self.picture(waiting, "VOK_Main", "link-line-plain")


if __name__ == "__main__":
    voktest.main()
