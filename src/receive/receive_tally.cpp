// The receiving side's tally, kept by the handlers of CREATE, RESUME, completion and abort.
#include "receive/receive_tally.h"
#include "ground/display_clock.h"
#include "receive/receive_state.h"

// Counts the files and bytes of one transfer until a reset. Two sums run side by side: the bytes
// that came over the wire, and whole file sizes to hold against the sender's totals. The open
// file's part is not stored but worked out from Receiver at each query.
ReceiveTallyRecord ReceiveTally;

// Sizes come from the peer: a sum of them stops at the largest count instead of wrapping.
static uint64_t Plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

static void Begin() {
  // Later files change nothing here, so startedAt stays that of the first.
  if (ReceiveTally.active) return;
  ReceiveTally.active = true;
  ReceiveTally.startedAt = DisplayClock();
  PaceLook(ReceiveTally.pace, ReceiveTally.startedAt, 0, false);
}

void ReceiveTallyFileStarted(uint64_t offset) {
  Begin();
  ReceiveTally.fileStartedAt = offset;
}

void ReceiveTallyResumed() { ++ReceiveTally.resumed; }

static void FileEnded() {
  // Counts the wire bytes only while the file is still open, so the tally must be told before the
  // handle is closed. A file of 100 bytes resumed at 60 adds 40 here and 100 to bytesFinished.
  if (ReceiveFileIsOpen() && Receiver.ReceivedBytes > ReceiveTally.fileStartedAt)
    ReceiveTally.bytesReceived = Plus(ReceiveTally.bytesReceived, Receiver.ReceivedBytes - ReceiveTally.fileStartedAt);
  ReceiveTally.bytesFinished = Plus(ReceiveTally.bytesFinished, Receiver.ReceiveSize);
  ReceiveTally.fileStartedAt = 0;
}

void ReceiveTallyCompleted() {
  Begin();
  ++ReceiveTally.completed;
  FileEnded();
}

void ReceiveTallyFailed() {
  Begin();
  ++ReceiveTally.failed;
  FileEnded();
}

void ReceiveTallyCancelled() {
  Begin();
  ++ReceiveTally.cancelled;
  ReceiveTally.fileStartedAt = 0;
}

uint64_t ReceiveTallyBytesDone() {
  uint64_t open = ReceiveFileIsOpen() && Receiver.ReceivedBytes > ReceiveTally.fileStartedAt
                      ? Receiver.ReceivedBytes - ReceiveTally.fileStartedAt
                      : 0;
  return Plus(ReceiveTally.bytesReceived, open);
}

uint64_t ReceiveTallyBytesOfAll() {
  return Plus(ReceiveTally.bytesFinished, ReceiveFileIsOpen() ? Receiver.ReceivedBytes : 0);
}

uint32_t ReceiveTallyFilesEnded() { return ReceiveTally.completed + ReceiveTally.failed; }

uint32_t ReceiveTallyFilesMissing() {
  if (!ReceiveTally.totalsKnown) return 0;
  uint32_t ended = ReceiveTallyFilesEnded();
  // More files ended than announced, say 4 against 3, gives 0 instead of a wrapped count.
  return ReceiveTally.totalFiles > ended ? ReceiveTally.totalFiles - ended : 0;
}

void ReceiveTallyTotals(uint32_t files, uint64_t bytes) {
  ReceiveTally.totalsKnown = true;
  ReceiveTally.totalFiles = files;
  ReceiveTally.totalBytes = bytes;
}

void ReceiveTallyReset() { ReceiveTally = {}; }
