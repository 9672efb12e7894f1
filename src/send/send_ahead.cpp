// The next file sent while the current file's CLOSE is awaited (OVERLAP), its replies kept
// apart from the current file's, and its taking over once the current entry is finished.
#include "send/send_ahead.h"
#include "send/dir_ahead.h"
#include "send/send_display.h"
#include "send/send_lines.h"
#include "send/send_pause.h"
#include "send/list_marks.h"
#include "send/send_file.h"
#include "send/landing.h"
#include "send/whole_small_file.h"
#include "ground/app_state.h"
#include "ground/entry_lookup.h"
#include "net/socket_endpoint.h"
#include "ui/list_entry_text.h"
#include "ui/main_window.h"
#include <cstring>

static SenderStateRecord Ahead;
static uint32_t AheadLanding;
// The current entry for which entry 1 could not be sent ahead: it waits for its turn.
static uint32_t GaveUpAtFinished = UINT32_MAX;

// The file's last reply has come.
static bool LastReplyCame(const SenderStateRecord& file) {
  return file.CloseReply != -1 || file.AbortDone ||
         (file.DataWithCreate && file.CreateReply != -1 && file.CreateReply != 0);
}

static bool CurrentFileAnswered() { return LastReplyCame(Sender); }

// The send buffer is empty once the current file's bytes are all with the socket; a file
// taken over from ahead may still have some there.
static bool MaySendAhead() {
  return App.PeerOverlap && !App.FileSentAhead && App.SendState == AwaitClose &&
         !Sender.AbortRequested && !CurrentFileAnswered() && DataChannel.sendLength == 0 &&
         !SendPaused() && GaveUpAtFinished != FinishedEntryCount();
}

// Entry 1 is still the file asked about, and what it is now can go with its CREATE.
static bool AheadEntryCanGo(SenderStateRecord& file) {
  char entry[sizeof file.LocalPath];
  if (!ListEntryText(Main.SendListBox, 1, entry, sizeof entry) || std::strcmp(entry, file.LocalPath) != 0)
    return false;
  WIN32_FIND_DATAA found;
  if (!LookUpEntry(file.LocalPath, found) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  StoreLookedUpFile(file, found);
  return SendBufferTakesWholeFile(file.LocalSize);
}

// The record of a file that goes whole, with its bytes behind its CREATE, on a DIR2 0.
static void PrepareAheadRecord(SenderStateRecord& file) {
  std::memcpy(file.OriginalName, file.RemoteName, sizeof file.OriginalName);
  file.RenameSuffix[0] = '\0';
  file.DirReply = 0;
  file.CreateReply = -1;
  file.CloseReply = -1;
  file.VerifyReply = -1;
  file.ResumeChoice = -1;
  file.DataWithCreate = 1;
  file.AnsweredAhead = 1;
}

void SendAheadStep() {
  if (!MaySendAhead()) return;
  SenderStateRecord& file = Ahead;
  std::memset(&file, 0, sizeof file);
  file.SendFile = INVALID_HANDLE_VALUE;
  if (!DirAheadAnsweredAbsent(file)) return;
  // Whatever fails here (the entry changed, it cannot be opened or read whole) is found
  // again, and reported in its place, when the entry's turn comes.
  GaveUpAtFinished = FinishedEntryCount();
  if (!AheadEntryCanGo(file) || !OpenSendFileOf(file)) return;
  const bool read = ReadWholeSmallFile(file);
  CloseSendFileOf(file);
  if (!read) return;
  GaveUpAtFinished = UINT32_MAX;
  PrepareAheadRecord(file);
  DirAheadUsed();
  AheadLanding = MarkEntryAhead();
  App.FileSentAhead = 1;
  // The entry behind it is asked about first: the receiver answers that DIR before it handles
  // this CREATE.
  DirAheadAsk(FinishedEntryCount(), &Ahead);
  QueueCreateLineOf(file);
  EndpointSendSoon(DataChannel);
}

const SenderStateRecord* SendAheadEntry() { return App.FileSentAhead ? &Ahead : nullptr; }

// As the taking of an entry and the start of its data would have shown and counted it.
bool SendAheadTakeOver() {
  if (!App.FileSentAhead) return false;
  App.FileSentAhead = 0;
  Sender = Ahead;
  TakeEntryAhead();
  LandingTake(AheadLanding, Sender.LocalPath);
  SendDisplayFile(Sender.LocalSize, Sender.RemoteName, 100);
  App.SendState = AwaitClose;
  return true;
}

SenderStateRecord& SenderReplySlots() {
  return App.FileSentAhead && CurrentFileAnswered() ? Ahead : Sender;
}

bool SendAheadAwaitsLastReply() {
  if (!App.FileSentAhead || LastReplyCame(Ahead)) return false;
  if (Ahead.AbortRequested && !Ahead.AbortAtSent) {
    QueueAbortAtLine(Ahead.LocalSize - Ahead.BytesToRead);
    Ahead.AbortAtSent = 1;
  }
  return true;
}

void SendAheadForget() {
  App.FileSentAhead = 0;
  GaveUpAtFinished = UINT32_MAX;
}
