"""Rounds of the benchmark: each round runs a row's runs one after the other (VOK's and its
references', the order reversed every other round), notes the load average at its start, and
turns its own times into its ratios; the report gives each ratio's min-median-max over rounds."""

import statistics


def log(text):
    print(text, flush=True)


def load_average():
    """The one-minute load average of the machine (/proc/loadavg's first figure)."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Round:
    def __init__(self, load):
        self.load = load
        self.times = {}  # run name: seconds


class Ratio:
    """A figure computed from one round's own times, for every round of a row."""

    def __init__(self, label, compute, target="", note=""):
        self.label = label
        self.compute = compute  # function of a round's times
        self.target = target
        self.note = note
        self.values = []


class Row:
    """One line of the benchmark: its rounds, ratios, window round trips and memory growth."""

    def __init__(self, title):
        self.title = title
        self.rounds = []
        self.ratios = []
        self.pings = []
        self.growth = {}  # side: bytes
        self.cpu = {}  # process: processor seconds during VOK's runs
        self.wall = 0.0  # seconds of VOK's runs
        self.files = 0  # files sent in VOK's runs

    def throughput_ratio(self, label, ours, reference, target=""):
        """VOK's throughput over the reference's: the reference's time over VOK's, per round."""
        self.ratios.append(Ratio(label, lambda times: times[reference] / times[ours], target))

    def ratio(self, label, compute, target="", note=""):
        self.ratios.append(Ratio(label, compute, target, note))

    def times_of(self, name):
        return [one.times[name] for one in self.rounds]

    def loads(self):
        return [one.load for one in self.rounds]


def measure(row, runs, repeat):
    """Runs every (name, function returning seconds) of runs once per round, repeat rounds;
    odd rounds take them in the reverse order, so that neither side always goes first."""
    for number in range(repeat):
        one = Round(load_average())
        order = runs if number % 2 == 0 else list(reversed(runs))
        for name, run in order:
            one.times[name] = run()
        row.rounds.append(one)
        text = "  ".join("%s %.3f s" % (name, one.times[name]) for name, _ in runs)
        log("  round %d (load %.2f): %s" % (number + 1, one.load, text))
    for ratio in row.ratios:
        ratio.values = [ratio.compute(one.times) for one in row.rounds]
    return row


def spread(values, scale=1.0, form="%.3f"):
    """min-median-max of values."""
    parts = [form % (value * scale) for value in (min(values), statistics.median(values), max(values))]
    return "-".join(parts)


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def report(rows, repeat, time_notes):
    log("")
    log("Ratios, one per round from that round's own runs, min-median-max over %d rounds;" % repeat)
    log("throughput ratios are VOK's throughput over the reference's (higher is better).")
    log("%-44s %-20s %-12s %s" % ("row", "min-median-max", "target", "load at each round's start"))
    for row in rows:
        for ratio in row.ratios:
            loads = " ".join("%.2f" % load for load in row.loads())
            log("%-44s %-20s %-12s %s" % (ratio.label, spread(ratio.values, form="%.2f"), ratio.target, loads))
            if ratio.note:
                log("    " + ratio.note)
    log("")
    log("Times, min-median-max over the rounds:")
    for text in time_notes:
        log("  " + text)
    log("")
    log("During VOK's runs of each row: WM_GETTEXT round trip of the main windows (target p99 20 ms,")
    log("max 100 ms) and peak resident memory less that when idle and connected (target 8 MiB):")
    for row in rows:
        p99, top = percentile(row.pings, 0.99), max(row.pings) if row.pings else 0.0
        growth = ", ".join("%s %.1f MiB" % (side, value / 1048576.0) for side, value in row.growth.items())
        log("  %-28s p99 %5.1f ms  max %6.1f ms  (%5d pings)  %s" % (row.title, p99, top, len(row.pings), growth))
    log("")
    log("Processor time of each process during VOK's runs of each row, as a share of their time")
    log("(and in ms a file):")
    for row in rows:
        shares = []
        for name, seconds in row.cpu.items():
            text = "%s %.2f" % (name, seconds / row.wall if row.wall else 0.0)
            if row.files:
                text += " (%.2f)" % (seconds * 1000.0 / row.files)
            shares.append(text)
        log("  %-28s %s" % (row.title, ", ".join(shares)))
