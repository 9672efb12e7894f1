"""A long run: 500 cycles between two VOKs of waiting, connecting, sending a small file and
disconnecting (the two sides take turns at disconnecting). Every file must arrive byte for
byte; neither process may grow in open descriptors, Wine server descriptors or memory
beyond a small bound; the logs stay whole lines with one separator per connection, and the
latest-log pane shows the log's last six lines.

Bounded: VOK_LONG_RUN_CYCLES cycles (default 500, never fewer in CI), about 0.3 s a cycle on
this machine (under 3 minutes); the run fails if it takes longer than 7 minutes."""

import os
import random
import re
import sys
import time

import reliability_helpers as relh
import voktest

CYCLES = int(os.environ.get("VOK_LONG_RUN_CYCLES", "500"))
TIME_LIMIT = 7 * 60  # under the 8 minutes a test method may take, and ctest's 10 for the file
WARM_UP = 20  # cycles before the figures are taken as the baseline

# Growth allowed over the baseline.
FD_GROWTH = 8
SERVER_FD_GROWTH = 16
MEMORY_GROWTH = 24 << 20


class Figures:
    """Descriptors and memory of both VOKs and of the Wine server."""

    def __init__(self, voks):
        self.voks = voks
        self.pids = {vok.name: relh.unix_pid(vok) for vok in voks}
        self.server = relh.wineserver_pid()

    def take(self):
        out = {}
        for vok in self.voks:
            fds, rss = relh.process_figures(self.pids[vok.name])
            out[vok.name + " fds"] = fds
            out[vok.name + " rss"] = rss
            out[vok.name + " private"] = vok.memory()[2]
        if self.server:
            out["wineserver fds"] = relh.process_figures(self.server)[0]
        return out

    @staticmethod
    def growth_allowed(name):
        if name == "wineserver fds":
            return SERVER_FD_GROWTH
        return FD_GROWTH if name.endswith("fds") else MEMORY_GROWTH


class LongRun(voktest.VokTestCase):
    def test_connect_transfer_disconnect_cycles(self):
        rng = random.Random(int(os.environ.get("VOK_LONG_RUN_SEED", "500")))
        relh.windows_unmanaged()
        inbox = self.folder("inbox")
        out = self.folder("out")
        waiter = self.start_vok("waiter")
        waiter.set_save_to(inbox, use_peer_folder=False)
        caller = self.start_vok("caller")
        caller.set_save_to(self.folder("caller-inbox"), use_peer_folder=False)
        figures = Figures([waiter, caller])
        self.assertTrue(all(figures.pids.values()), "no Linux pid for a VOK: %r" % figures.pids)
        baseline = None
        highest = {}
        checked = 0
        start = time.monotonic()
        for n in range(1, CYCLES + 1):
            data = os.urandom(rng.randrange(1, 32768))
            local = os.path.join(out, "c%03d.bin" % n)
            relh.write(local, data)
            path = voktest.win_path(local)

            waiter.wait_for_connection()
            caller.connect("127.0.0.1")
            caller.wait_connected()
            caller.queue(local)
            done = "Transmission completed. " + path
            voktest.wait_until(lambda: done in caller.latest_log, 20, 0.02,
                               "cycle %d: %s not completed; caller's log ends %r" % (n, path, caller.latest_log))
            arrived = os.path.join(inbox, local.lstrip("/"))
            self.assertEqual(relh.read(arrived), data, "cycle %d" % n)
            checked += 1
            os.remove(arrived)
            os.remove(local)

            (waiter if n % 2 else caller).disconnect()
            relh.wait_idle(waiter)
            relh.wait_idle(caller)

            if n == WARM_UP:
                baseline = figures.take()
                highest = dict(baseline)
            elif baseline and (n % 50 == 0 or n == CYCLES):
                now = figures.take()
                for name, value in now.items():
                    highest[name] = max(highest[name], value)
                    self.assertLessEqual(value, baseline[name] + figures.growth_allowed(name),
                                         "cycle %d: %s grew from %d to %d" % (n, name, baseline[name], value))
            if n % 100 == 0 or n == CYCLES:
                for vok in (waiter, caller):
                    relh.log_consistency(self, vok)
            self.assertLess(time.monotonic() - start, TIME_LIMIT, "cycle %d: the run is too slow" % n)

        elapsed = time.monotonic() - start
        for vok, done in ((waiter, "Reception completed. "), (caller, "Transmission completed. ")):
            self.check_kept_log(vok, done, out)
        print("long run: %d cycles in %.0f s (%.2f s a cycle), %d files checked; baseline %r; highest %r" %
              (CYCLES, elapsed, elapsed / CYCLES, checked, baseline, highest), file=sys.stderr, flush=True)

    def check_kept_log(self, vok, done, out):
        """The LogBuffer keeps its newest 64 KiB in whole lines: after the oldest kept
        separator, every connection of the last cycles is there in order, as its lines."""
        text = vok.log()
        self.assertLess(len(text.encode("cp1252")), 65536)
        lines = relh.log_consistency(self, vok, text)
        body = lines[lines.index(voktest.SEPARATOR) + 1:]
        self.assertEqual(body[-1], voktest.SEPARATOR)
        numbers = []
        connection = []
        for line in body:
            if line.startswith("Encrypted link with "):
                continue   # two VOKs: the trusted link's line, behind Connected
            if line != voktest.SEPARATOR:
                connection.append(line)
                continue
            # Connected, the file, and the transfer's summary line.
            self.assertEqual(len(connection), 3, connection)
            connected, completed, summary = connection
            self.assertTrue(connected.startswith("Connected with "), connected)
            self.assertTrue(completed.startswith(done) and completed.endswith(".bin"), completed)
            # A receiver whose own user disconnects before the sender's TOTALS END came cannot
            # know that the transfer was over, and says so.
            self.assertTrue(summary.startswith(("Transfer done: sent 1 file, ", "Reception done: received 1 file, ",
                                                "Reception ended with the connection: received 1 file, ")),
                            summary)
            numbers.append(int(re.search(r"c(\d+)\.bin$", completed).group(1)))
            connection = []
        self.assertGreater(len(numbers), 100, "%s kept only %d connections" % (vok.name, len(numbers)))
        self.assertEqual(numbers, list(range(CYCLES - len(numbers) + 1, CYCLES + 1)), vok.name)


if __name__ == "__main__":
    voktest.main()
