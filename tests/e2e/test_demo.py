"""The run command's demo, as a new user without a display meets it: two copies of VOK send the
sample folder and a large file to each other, and the report says both arrived identical. Run
here with a smaller large file, in both languages, so that the demo cannot rot unnoticed."""

import os
import subprocess
import sys

import voktest
from voktest import VokTestCase

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class DemoTest(VokTestCase):
    def run_demo(self, language):
        folder = self.folder("demo" + language)
        environment = dict(os.environ, VOK_DEMO_DIR=folder, VOK_DEMO_LARGE_MB="48",
                           VOK_DEMO_PREFIX=voktest.env("WINEPREFIX"),
                           VOK_DEMO_JA_PREFIX=os.environ.get("VOK_JA_PREFIX", ""))
        finished = subprocess.run([sys.executable, os.path.join(TOP, "scripts", "demo"), language],
                                  env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=600)
        report = finished.stdout.decode("utf-8", "replace")
        return finished.returncode, report, folder

    def test_demo_reports_both_transfers_identical(self):
        for language in ("-ENGLISH", "-JAPANESE"):
            with self.subTest(language=language):
                code, report, folder = self.run_demo(language)
                self.assertEqual(code, 0, report)
                self.assertIn("received tree compared with the original (bytes, folders, "
                              "last-write times): identical", report)
                self.assertIn("large file compared: identical", report)
                self.assertIn("(7 files, ", report)
                self.assertTrue(os.path.getsize(os.path.join(folder, "after-transfer.png")) > 0, report)
                # The picture during the transfer exists exactly when the report names it.
                during = os.path.join(folder, "during-transfer.png")
                self.assertEqual(os.path.exists(during), "pictures: " + during in report, report)


if __name__ == "__main__":
    voktest.main()
