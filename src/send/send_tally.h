// The sender's tally of a transfer: everything queued since the SendList was last empty, its
// files and bytes (counted in the background), and what was done of them and how.
#pragma once
#include <cstdint>
#include "ground/pace.h"

struct SendTallyRecord {
  bool active;              // entries were queued since the list was last empty
  int knownEntries;         // SendList entries already handed over to be counted
  bool entriesWaiting;      // more entries than one look hands over were appended
  uint32_t baseFiles;       // what a cleared list left of the totals: the files done (and the
  uint64_t baseBytes;       // one under way), counted again from there
  uint32_t filesDone;       // entries finished that were files, whatever became of them
  uint64_t bytesDone;
  uint32_t completed, skipped, renamed, resumed;
  uint32_t skippedFolders;  // of the skipped, the folders (left out with their trees)
  uint64_t bytesSent;       // of the files completed, what went over the wire
  uint64_t bytesMoved;      // of the files finished, what went over the wire, whatever became of them
  uint64_t resumedFrom;     // the offset the file under way was resumed at
  uint64_t startedAt;       // DisplayClock when the first entry was taken; 0 before
  uint64_t lastShown;
  PaceRecord pace;          // timed by the bytes that leave
  uint64_t skippedBytes;
  bool totalsSent;          // a TOTALS line went to the peer in this transfer
  uint32_t sentFiles;       // and what it said
  uint64_t sentBytes;
};
extern SendTallyRecord SendTally;

// Hands entries appended since the last look over to be counted; returns the SendList's
// entries (one trip through the list box for both).
int SendTallyLook();
int SendListEntries();
// The sender takes entry 0: the first one taken starts the transfer's clock.
void SendTallyEntryTaken();
// The transfer is over: everything is forgotten (the overall line is left to the summary).
void SendTallyReset();
// A folder's children are about to be appended / were appended (they are counted already).
void SendTallyBeforeExpansion();
void SendTallyAfterExpansion(int appended);
// The finished entry was removed from the SendList.
void SendTallyEntryRemoved();
// The list was cleared; a file sent ahead of the current one (OVERLAP) is under way too.
struct SenderStateRecord;
void SendTallyListCleared(const SenderStateRecord* sentAhead);
// An entry is finished (FinishEntry): a file counts as done, whatever became of it.
void SendTallyEntryFinished();
void SendTallyCompleted();
void SendTallySkipped();
void SendTallyResumed();
// Totals as known now; counting tells that the walk of some entry has not ended.
struct SendTotals {
  uint32_t files;
  uint64_t bytes;
  bool counting;
};
SendTotals SendTallyTotals();
// A file's bytes are on their way: from the answer to its CREATE to the end of its abort.
bool SendTallyFileUnderWay();
// The bytes of the file under way that have left (those still in the DataChannel's buffer
// have not), 0 when none is under way.
uint64_t SendTallyBytesOfFileUnderWay();
// The bytes that went over the wire in this transfer: of the files finished and of the one
// under way, without what a resume found at the receiver.
uint64_t SendTallyBytesMoved();
// The files finished that were neither completed nor skipped.
uint32_t SendTallyFailed();
