// The sender's tally: what a transfer holds and what became of it, from the SendList's
// entries (however they came: dropped, added, pasted, or put there by another program) and
// the sender's steps.
#include "send/send_tally.h"
#include <cstring>
#include "ground/app_state.h"
#include "ground/name_forms.h"
#include "net/socket_endpoint.h"
#include "ground/display_clock.h"
#include "send/entry_counting.h"
#include "send/sender_state.h"
#include "ui/list_entry_text.h"
#include "ui/main_window.h"
#include "ui/send_list_box.h"

SendTallyRecord SendTally;

int SendListEntries() {
  LRESULT count = SendListMessageA(LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : int(count);
}

// Entries read from the list at one look: each is two trips through the list's tooltip
// subclass, and a drop of thousands of items is handed over in a few ticks instead of one.
constexpr int EntriesPerLook = 256;

// The entries beyond those known: appended at the end since the last look.
static int HandOverNewEntries() {
  int count = SendListEntries();
  if (count < SendTally.knownEntries) SendTally.knownEntries = count;
  int last = count - SendTally.knownEntries > EntriesPerLook ? SendTally.knownEntries + EntriesPerLook : count;
  for (int index = SendTally.knownEntries; index < last; ++index) {
    char path[1024];
    if (ListEntryText(Main.SendListBox, index, path, sizeof path)) EntryCountingAdd(path);
    SendTally.active = true;
  }
  SendTally.knownEntries = last;
  SendTally.entriesWaiting = count > last;
  return count;
}

bool SendTallyFileUnderWay() {
  return App.SendState == AwaitCreateReply || App.SendState == SendingData || App.SendState == AwaitClose ||
         App.SendState == AwaitAbortDone;
}

uint64_t SendTallyBytesOfFileUnderWay() {
  if (!SendTallyFileUnderWay()) return 0;
  // Behind a file sent ahead the send buffer holds that file's bytes alone.
  uint64_t waiting = Sender.BytesToRead + (App.FileSentAhead ? 0 : DataChannel.sendLength);
  return waiting < Sender.LocalSize ? Sender.LocalSize - waiting : 0;
}

// A resumed file's bytes start at the receiver's size, which the RESUME named.
static uint64_t StartOfFileUnderWay() { return Sender.DirReply == 3 ? Sender.RemoteSize : 0; }

static uint64_t MovedOfFileUnderWay() {
  uint64_t handed = SendTallyBytesOfFileUnderWay();
  uint64_t start = StartOfFileUnderWay();
  return handed > start ? handed - start : 0;
}

uint64_t SendTallyBytesMoved() { return SendTally.bytesMoved + MovedOfFileUnderWay(); }

uint32_t SendTallyFailed() {
  uint32_t left = SendTally.completed + (SendTally.skipped - SendTally.skippedFolders);
  return SendTally.filesDone > left ? SendTally.filesDone - left : 0;
}

SendTotals SendTallyTotals() {
  EntryCount counted = EntryCountingTotals();
  return {SendTally.baseFiles + counted.files, SendTally.baseBytes + counted.bytes,
          counted.counting || SendTally.entriesWaiting};
}

void SendTallyReset() {
  EntryCountingForget();
  SendTally = {};
}

int SendTallyLook() { return HandOverNewEntries(); }

// An entry put there and taken before the tick looked is counted first.
void SendTallyEntryTaken() {
  if (SendTally.knownEntries == 0) HandOverNewEntries();  // the entry put there and taken before any tick
  // The moving time starts with the first entry taken, as the receiver's starts with its first file.
  if (SendTally.startedAt == 0) {
    SendTally.startedAt = DisplayClock();
    PaceLook(SendTally.pace, SendTally.startedAt, 0, false);
  }
}

void SendTallyBeforeExpansion() { HandOverNewEntries(); }

// A dropped folder named like an earlier top goes on under the new name it was given.
void SendTallyAfterExpansion(int appended) {
  SendTally.knownEntries += appended;
  if (Sender.FolderPrompt && std::strcmp(Sender.RemoteName, Sender.OriginalName) != 0) ++SendTally.renamed;
}

void SendTallyEntryRemoved() {
  if (SendTally.knownEntries > 0) --SendTally.knownEntries;
}

// What is left in the list is gone: the totals become what was done, with the file under
// way, and count on from there.
void SendTallyListCleared(const SenderStateRecord* sentAhead) {
  EntryCountingForget();
  SendTally.knownEntries = 0;
  bool underWay = App.SendState != SendIdle && !PathEndsWithBackslash(Sender.LocalPath);
  SendTally.baseFiles = SendTally.filesDone + (underWay ? 1 : 0) + (sentAhead ? 1 : 0);
  SendTally.baseBytes = SendTally.bytesDone + (underWay ? Sender.LocalSize : 0) + (sentAhead ? sentAhead->LocalSize : 0);
}

void SendTallyEntryFinished() {
  SendTally.bytesMoved += MovedOfFileUnderWay();
  SendTally.resumedFrom = 0;
  if (PathEndsWithBackslash(Sender.LocalPath)) return;
  ++SendTally.filesDone;
  SendTally.bytesDone += Sender.LocalSize;
}

void SendTallyCompleted() {
  ++SendTally.completed;
  SendTally.bytesSent += Sender.LocalSize - SendTally.resumedFrom;
  if (Sender.RenameSuffix[0]) ++SendTally.renamed;
}

void SendTallySkipped() {
  ++SendTally.skipped;
  if (PathEndsWithBackslash(Sender.LocalPath)) ++SendTally.skippedFolders;
  SendTally.skippedBytes += Sender.LocalSize;
}

void SendTallyResumed() {
  ++SendTally.resumed;
  SendTally.resumedFrom = Sender.LocalSize - Sender.BytesToRead;
}

