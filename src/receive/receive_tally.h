// The receiving side's tally of a transfer: the files that came (or failed) since the last
// summary, their bytes, and the sender's totals when it tells them (the TOTALS extension).
#pragma once
#include <cstdint>
#include "ground/pace.h"

struct ReceiveTallyRecord {
  bool active;               // a file came since the last summary
  uint32_t completed, resumed, failed;
  uint32_t cancelled;        // files the sender's user cancelled (CANCEL): neither completed nor failed
  uint64_t bytesReceived;    // of the files finished, what came over the wire
  uint64_t bytesFinished;    // the files finished, whole: what the sender's totals count of them
  uint64_t fileStartedAt;    // the offset the open file began at (its resume offset)
  uint64_t startedAt;        // DisplayClock when the first file began
  uint64_t lastShown;
  bool totalsKnown;          // the sender told its totals
  uint32_t totalFiles;
  uint64_t totalBytes;
  PaceRecord pace;           // timed by the bytes that came
};
extern ReceiveTallyRecord ReceiveTally;

void ReceiveTallyFileStarted(uint64_t offset);
void ReceiveTallyResumed();
void ReceiveTallyCompleted();
void ReceiveTallyFailed();
// A file the sender's user cancelled is left out, as the sender leaves it out of its totals and
// its bytes moved: neither its file nor the bytes that came of it count.
void ReceiveTallyCancelled();
// The bytes that came over the wire, of the files finished and of the one open.
uint64_t ReceiveTallyBytesDone();
// How far the transfer is against the sender's totals: the files finished whole, and of the
// one open what is there, the part a resume found included.
uint64_t ReceiveTallyBytesOfAll();
// The files that have ended, completed or not.
uint32_t ReceiveTallyFilesEnded();
// The sender's totals announced files that never came (the transfer was cut off).
uint32_t ReceiveTallyFilesMissing();
// The sender's "TOTALS files bytes".
void ReceiveTallyTotals(uint32_t files, uint64_t bytes);
// Forgets the transfer (the overall line is left to the summary).
void ReceiveTallyReset();
