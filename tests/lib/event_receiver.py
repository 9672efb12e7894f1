"""A scripted receiver's way of taking what VOK sends, event by event, in the order it saw
them: its lines, the bytes of its data channel and the peer's own lines, kept for a trace of
the last ones when an expectation fails."""

import time

import reliability_helpers as relh


class EventReceiver:
    """Subclasses take each event in _take(event): ("vok", line) or ("data", bytes)."""

    def __init__(self, test, peer):
        self.test, self.peer = test, peer
        self.events = []  # ("vok", line), ("peer", line), ("data", count), in the order seen

    def trace(self):
        return relh.summary([b"%s %r" % (kind.encode(), value) for kind, value in self.events[-40:]])

    def _take(self, event):
        raise NotImplementedError

    def pump(self, until, timeout):
        """Takes what VOK sends until the condition holds (True) or the time is up (False)."""
        deadline = time.monotonic() + timeout
        while not until():
            remaining = deadline - time.monotonic()
            event = self.peer.next_event(remaining) if remaining > 0 else None
            if event is None:
                return False
            self._take(event)
        return True

    def need(self, until, timeout, what):
        if not self.pump(until, timeout):
            raise AssertionError("%s did not come within %.1f s:%s" % (what, timeout, self.trace()))

    def send(self, *lines):
        self.peer.send_lines(*lines)
        self.events.extend(("peer", line) for line in lines)
