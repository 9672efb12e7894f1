// The receiving side's tally, kept by the handlers of CREATE, RESUME, completion and abort.
#include "receive/receive_tally.h"
#include "ground/display_clock.h"
#include "receive/receive_state.h"
#include "ui/overall_display.h"

ReceiveTallyRecord ReceiveTally;

static void Begin() {
  if (ReceiveTally.active) return;
  ReceiveTally.active = true;
  ReceiveTally.startedAt = DisplayClock();
}

void ReceiveTallyFileStarted(uint64_t offset) {
  Begin();
  ReceiveTally.fileStartedAt = offset;
}

void ReceiveTallyResumed() { ++ReceiveTally.resumed; }

void ReceiveTallyCompleted() {
  Begin();
  ++ReceiveTally.completed;
  if (Receiver.ReceivedBytes > ReceiveTally.fileStartedAt)
    ReceiveTally.bytesReceived += Receiver.ReceivedBytes - ReceiveTally.fileStartedAt;
  ReceiveTally.fileStartedAt = 0;
}

void ReceiveTallyFailed() {
  Begin();
  ++ReceiveTally.failed;
  if (ReceiveFileIsOpen() && Receiver.ReceivedBytes > ReceiveTally.fileStartedAt)
    ReceiveTally.bytesReceived += Receiver.ReceivedBytes - ReceiveTally.fileStartedAt;
  ReceiveTally.fileStartedAt = 0;
}

uint64_t ReceiveTallyBytesDone() {
  uint64_t open = ReceiveFileIsOpen() && Receiver.ReceivedBytes > ReceiveTally.fileStartedAt
                      ? Receiver.ReceivedBytes - ReceiveTally.fileStartedAt
                      : 0;
  return ReceiveTally.bytesReceived + open;
}

void ReceiveTallyTotals(uint32_t files, uint64_t bytes) {
  ReceiveTally.totalsKnown = true;
  ReceiveTally.totalFiles = files;
  ReceiveTally.totalBytes = bytes;
}

void ReceiveTallyReset() {
  ReceiveTally = {};
  ShowOverallReceiving(nullptr, 0);
}
