"""Two real VOKs, both with every extension: a file whose DIR was answered while the large
file before it went is decided by what the receiving side holds when its turn comes. A file
that appeared on the receiving side meanwhile brings the existing-file prompt and is kept; a
copy that was there and was deleted meanwhile brings no prompt, and the file is sent."""

import os
import time

import voktest
from test_transfer import TransferCase, read, write


class AnsweredAheadTest(TransferCase):
    def test_the_receiving_side_as_it_is_when_the_files_turn_comes(self):
        sender, receiver = self.connected_pair()
        with voktest.PacedLoopback(200) as pacing:
            # Paced, the large file takes seconds; unpaced, one large enough to take a while.
            size = (60 if pacing.paced else 600) * 1000 * 1000
            cases = [  # what happens on the receiving side while big.bin goes, the prompt expected
                ("appears", True), ("is deleted", False),
            ]
            for number, (change, prompt) in enumerate(cases):
                with self.subTest(change=change):
                    top = self.folder("src%d" % number, "Drop")
                    big, target = os.path.join(top, "big.bin"), os.path.join(top, "target.bin")
                    write(big, b"\0" * size)
                    write(target, b"the sender's target" * 100)
                    os.utime(target, (time.time() - 86400, time.time() - 86400))
                    arrived_big, arrived_target = self.arrived(big), self.arrived(target)
                    theirs = b"the receiving side's own"
                    if change == "is deleted":
                        write(arrived_target, theirs)
                    sender.queue(top)
                    # big.bin's bytes go: target.bin was asked about and answered by now.
                    receiver.wait_for(lambda: os.path.exists(arrived_big) and
                                      os.path.getsize(arrived_big) > size // 10, 60, "big.bin did not start")
                    if change == "appears":
                        write(arrived_target, theirs)
                    else:
                        os.remove(arrived_target)
                    self.assertLess(os.path.getsize(arrived_big), size, "big.bin was over before the change")
                    done = "Transmission completed. " + voktest.win_path(target)
                    sender.wait_for(lambda: sender.prompt_visible() or done in sender.log(), 120,
                                    "target.bin neither asked about nor sent")
                    self.assertEqual(sender.prompt_visible(), prompt, sender.log())
                    if prompt:
                        self.assertEqual(sender.prompt_texts()[0], "target.bin")
                        sender.choose(4)
                    sender.wait_for(lambda: sender.send_list == [], 30, "the SendList did not empty")
                    self.completed(sender, big)
                    self.assertEqual(read(arrived_target), theirs if prompt else read(target))
                    self.assertEqual(done in sender.log(), not prompt)
                    self.assertNotIn("Error", sender.log())
                    os.remove(big)
                    os.remove(arrived_big)


if __name__ == "__main__":
    voktest.main()
