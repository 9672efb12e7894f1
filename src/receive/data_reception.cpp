// Writing the file bytes that arrive on the DataChannel, the progress display, completion
// with the real times and attributes, write failures and the abort synchronisation.
#include "receive/data_reception.h"
#include "receive/receive_display.h"
#include "receive/receive_state.h"
#include "receive/receive_tally.h"
#include "receive/receive_worker.h"
#include "receive/sender_cancel.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "ui/counters.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"
#include "protocol/pipeline.h"
#include <cstring>

static uint64_t LastReceiveDisplay;
static char DiscardScratch[1024];
static void (*ReceptionEnded)();

void ReceptionEndReportTo(void (*ended)()) { ReceptionEnded = ended; }

static void ReportReceptionEnded() {
  if (ReceptionEnded) ReceptionEnded();
}

static void LogWithPath(const char* english, const char* japanese) {
  AppendLog(FormatText("%s %s", Text(english, japanese), ShownName(Receiver.ReceivePath)));
}

// Drops count bytes from the DataChannel, still counting them as delivered file bytes.
static void DiscardBytes(uint32_t count) {
  uint32_t taken = 0;
  while (count != 0) {
    uint32_t chunk = count < sizeof DiscardScratch ? count : uint32_t(sizeof DiscardScratch);
    if (DataChannel.state != Connected || DataChannel.receiveLength - taken < chunk ||
        DataChannel.receiveLength < taken) {
      DataChannel.lastError = ErrorWrongState;
      App.IdleRequested = 1;
      break;
    }
    DataChannel.lastError = 0;
    memcpy(DiscardScratch, DataChannel.receiveBuffer + taken, chunk);
    taken += chunk;
    Receiver.ReceivedBytes += chunk;
    count -= chunk;
  }
  // One move of the rest of the buffer instead of one per chunk.
  if (taken != 0) EndpointConsume(DataChannel, taken);
}

static void LogWriteFailure() {
  // A write that failed part-way has moved the last-write time on file systems that stamp
  // every write; the partial file must keep BaseTime to be offered for resuming.
  if (Receiver.ReceiveFile != INVALID_HANDLE_VALUE)
    SetFileTime(Receiver.ReceiveFile, nullptr, nullptr, &App.BaseTime);
  Receiver.ReceiveResult = 4;
  LogWithPath("Error: Unable to write.", "エラー：書き込み失敗");
  CountError();
}

static void ReportWriteFailure() {
  LogWriteFailure();
  CommandQueueAppend("ABORT REQUEST");
}

// The file is complete and more bytes came behind it: they are never written, and they end
// the connection, as do any that follow before it has ended.
static void CompleteWithBytesBeyond() {
  CompleteReception();
  Receiver.DataBeyondFile = 1;
  App.IdleRequested = 1;
}

static uint64_t ReceivedSpeed() {
  const SpeedHistory& history = DataChannel.speedHistory;
  int seconds = history.receivedSecondsCount;
  if (seconds > 10) seconds = 10;
  if (seconds <= 0) return history.bytesReceivedThisSecond;
  uint64_t sum = 0;
  for (int i = 0; i < seconds; ++i) sum += history.receivedPerSecond[i];
  return sum / unsigned(seconds);
}

static void UpdateReceivingProgress() {
  uint64_t now = DisplayClock();
  if (now - LastReceiveDisplay < 1000) return;
  LastReceiveDisplay = now;
  ShowReceivingProgress(ProgressPercent(Receiver.ReceivedBytes, Receiver.ReceiveSize));
  ShowReceivingSpeed(ProgressSpeedText(Receiver.ReceivedBytes, Receiver.ReceiveSize, ReceivedSpeed()));
}

// The rest of the file comes through the worker, in blocks larger than a notification's
// budget; the first bytes of each file, taken here, hand it over. A rest below
// ReceiveWorkerLeastBytes is read here: handing it over costs more than it saves.
static void HandDataToWorker() {
  if (DataChannel.receiveLength != 0 || DataChannel.socket == INVALID_SOCKET ||
      DataChannel.state != Connected || Receiver.ReceiveFile == INVALID_HANDLE_VALUE ||
      Receiver.ReceiveSize - Receiver.ReceivedBytes < ReceiveWorkerLeastBytes ||
      (Receiver.AbortPending && Receiver.ReceivedBytes == Receiver.AbortAt))
    return;
  ReceiveWorkerStart();
}

// More bytes wait for a CREATE than the receiver keeps.
static bool TooManyBytesHeld() { return DataChannel.receiveLength > HeldDataLimit(App.PeerOverlap); }

// Bytes no file can take end the connection; until it has ended every byte is dropped.
static void RefuseBytesBeyond(uint32_t count) {
  Receiver.DataBeyondFile = 1;
  App.IdleRequested = 1;
  DiscardBytes(count);
}

// PIPELINE: the bytes of a small file follow its CREATE at once and may come before it. The
// bytes of files whose CREATE failed go first, uncounted; bytes that come while no file is
// open wait for the next CREATE, up to one small file's worth (two with OVERLAP): more end
// the connection.
// Returns the bytes left to take the usual way.
static uint32_t TakePipelinedBytes(uint32_t count) {
  if (!App.PeerPipeline || Receiver.DataBeyondFile) return count;
  if (Receiver.DiscardAhead != 0) {
    uint32_t dropped = Receiver.DiscardAhead < count ? uint32_t(Receiver.DiscardAhead) : count;
    if (dropped > DataChannel.receiveLength) dropped = DataChannel.receiveLength;
    EndpointConsume(DataChannel, dropped);
    Receiver.DiscardAhead -= dropped;
    count -= dropped;
  }
  if (count == 0 || ReceiveFileIsOpen()) return count;
  if (TooManyBytesHeld()) RefuseBytesBeyond(count);
  return 0;
}

void ReceivePipelinedBytesWaiting() {
  if (App.PeerPipeline && DataChannel.receiveLength != 0) ReceiveDataBytes(DataChannel.receiveLength);
}

// Where the file being received ends: at its announced size, or at the offset its ABORT AT
// names, behind which the sender sends none of its bytes.
static uint64_t FileEnd() {
  if (Receiver.AbortPending && Receiver.AbortAt < Receiver.ReceiveSize) return Receiver.AbortAt;
  return Receiver.ReceiveSize;
}

// Of count bytes, those up to the end of the file being received. With OVERLAP the rest are
// the next file's and wait for its CREATE; otherwise no sender may send them.
static uint32_t BytesOfThisFile(uint32_t count) {
  if (!ReceiveFileIsOpen()) return count;
  const uint64_t end = FileEnd();
  const uint64_t left = end > Receiver.ReceivedBytes ? end - Receiver.ReceivedBytes : 0;
  return left < count ? uint32_t(left) : count;
}

// The bytes behind the end of a file: with OVERLAP they wait as bytes that come while no
// file is open, up to what the receiver keeps; otherwise they end the connection. Once the
// connection is ending, every byte goes.
static void TakeBytesBehindFile(uint32_t count) {
  if (!App.PeerOverlap)
    RefuseBytesBeyond(count);
  else if (TooManyBytesHeld())
    RefuseBytesBeyond(DataChannel.receiveLength);
}

static void DiscardThisFilesBytes(uint32_t count) {
  const uint32_t own = Receiver.DataBeyondFile ? count : BytesOfThisFile(count);
  DiscardBytes(own);
  if (own != count) TakeBytesBehindFile(count - own);
}

// Counted as the file's, the bytes of the file that could not be written are dropped; not
// those of the next file behind them (OVERLAP), which would carry the count past the offset
// the abort is to end at.
static void WriteFailed(uint32_t count) {
  ReportWriteFailure();
  DiscardThisFilesBytes(count);
}

void ReceiveDataBytes(uint32_t count) {
  count = TakePipelinedBytes(count);
  if (count == 0) return;
  if (Receiver.ReceiveResult != 0 || Receiver.DataBeyondFile) {
    DiscardThisFilesBytes(count);
    return;
  }
  if (DataChannel.state != Connected || DataChannel.receiveLength < count) {
    DataChannel.lastError = ErrorWrongState;
    WriteFailed(count);
    return;
  }
  DataChannel.lastError = 0;

  // Bytes beyond the announced size, or beyond the offset of ABORT AT, are never written.
  const uint32_t writable = BytesOfThisFile(count);
  DWORD written = 0;
  if (!WriteFile(Receiver.ReceiveFile, DataChannel.receiveBuffer, writable, &written, nullptr) ||
      written != writable) {
    WriteFailed(count);
    return;
  }
  EndpointConsume(DataChannel, writable);
  SetFileTime(Receiver.ReceiveFile, nullptr, nullptr, &App.BaseTime);
  Receiver.ReceivedBytes += writable;

  if (Receiver.ReceivedBytes == Receiver.ReceiveSize) {
    if (writable == count) {
      CompleteReception();
      return;
    }
    if (App.PeerOverlap) {
      // The next file's bytes: its CREATE, if held, has taken them by now; otherwise they
      // wait for it.
      CompleteReception();
      ReceivePipelinedBytesWaiting();
      return;
    }
    EndpointConsume(DataChannel, count - writable);
    CompleteWithBytesBeyond();
    return;
  }
  if (writable != count) {
    // Bytes behind the offset of ABORT AT: the abort ends the file now, and with OVERLAP the
    // bytes go to the CREATE held behind it, or wait for the next one.
    if (App.PeerOverlap && Receiver.ReceivedBytes == Receiver.AbortAt) {
      CheckAbortSynchronization();
      ReceivePipelinedBytesWaiting();
      return;
    }
    RefuseBytesBeyond(count - writable);
    return;
  }
  UpdateReceivingProgress();
  HandDataToWorker();
}

void ReceiveWorkerProgressed() { UpdateReceivingProgress(); }

// What the worker found about the file: complete, with bytes behind its end, at the offset
// of ABORT AT, or unwritable.
static void TakeFileOutcome(int outcome, bool askPeerToAbort) {
  switch (outcome) {
    case ReceiveWorkerComplete:
      CompleteReception();
      break;
    case ReceiveWorkerOverrun:
      // OVERLAP: the bytes behind the file are the next file's, still in the socket.
      if (App.PeerOverlap)
        CompleteReception();
      else
        CompleteWithBytesBeyond();
      break;
    case ReceiveWorkerAbortReached:
      CheckAbortSynchronization();
      break;
    case ReceiveWorkerWriteFailed:
      if (askPeerToAbort)
        ReportWriteFailure();
      else
        LogWriteFailure();
      break;
    default:
      break;
  }
}

// The worker has stopped and the window thread owns the DataChannel's reads again.
void ReceiveWorkerFinished(int outcome, uint32_t error) {
  if (outcome == ReceiveWorkerPeerClosed) {
    DataChannel.state = ClosedByPeer;
    DataChannel.closeError = 0;
    if (DataChannel.onClose) DataChannel.onClose();
  } else if (outcome == ReceiveWorkerSocketFailed) {
    EndpointFail(DataChannel, error);
  } else {
    TakeFileOutcome(outcome, true);
  }
}

// The peer has gone on to something else, and an ABORT REQUEST now would abort that. A closed
// or failed socket is notified again by the selection renewed when the reads were taken back,
// and the tick looks for a lost peer as well.
void ReceiveWorkerEndedBeforeStop(int outcome) { TakeFileOutcome(outcome, false); }

// Sets the received attributes; a file left with none gets FILE_ATTRIBUTE_NORMAL. A file
// that has them already (a new file is archive, as most sent files are) is left as it is:
// setting them costs about 0.1 ms under Wine.
static bool ApplyReceivedAttributes() {
  DWORD current = GetFileAttributesW(WidePath(Receiver.ReceivePath).text);
  if (current == INVALID_FILE_ATTRIBUTES) return false;
  DWORD attributes = (current & ~DWORD(0x27)) | Receiver.ReceiveAttributes;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes == current) return true;
  return SetFileAttributesW(WidePath(Receiver.ReceivePath).text, attributes) != 0;
}

void CompleteReception() {
  bool timesSet = false;
  if (Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveResult == 0)
    timesSet = SetFileTime(Receiver.ReceiveFile, &Receiver.ReceiveTimes[0],
                           &Receiver.ReceiveTimes[1], &Receiver.ReceiveTimes[2]) != 0;
  UpdateFreeSpaceLater();
  if (Receiver.ReceiveResult != 0) {
    ReceiveFileClose();
    ReceiveTallyFailed();
    ReportReceptionEnded();
    return;
  }
  ReceiveTallyCompleted();

  ShowReceivingProgress(100);
  ShowReceivingSpeed("");
  if (!timesSet) {
    Receiver.ReceiveResult = 2;
    AppendLog(FormatText(Text("Warning: Unable to set time stamp. %s",
                              "警告： %s の日付情報を設定できませんでした。"),
                         ShownName(Receiver.ReceivePath)));
    CountWarning();
  }
  if (!ApplyReceivedAttributes()) {
    Receiver.ReceiveResult += 1;
    AppendLog(FormatText(Text("Warning: Unable to set a file's attributes. %s",
                              "警告： %s の属性を設定できませんでした。"),
                         ShownName(Receiver.ReceivePath)));
    CountWarning();
  }
  LogWithPath("Reception completed.", "受信完了");
  PlaySoundFile("RecvDone.wav");
  ClearReceivingDisplay();
  CommandQueueAppend(FormatText("CLOSE %d", int(Receiver.ReceiveResult)));
  // The CLOSE leaves before the file's handle is given back, a wineserver request under Wine
  // that the sender would otherwise wait for: the file has its times and attributes, and
  // nothing of it changes when it is closed.
  CommandQueueHandOver();
  ReceiveFileClose();
  ReportReceptionEnded();
}

void CheckAbortSynchronization() {
  if (ReceiveWorkerActive()) {
    if (Receiver.AbortPending) ReceiveWorkerStopAt(Receiver.AbortAt);
    return;
  }
  if (!Receiver.AbortPending || Receiver.ReceivedBytes != Receiver.AbortAt) return;
  // The partial file keeps BaseTime as its last-write time, so it can be resumed later.
  if (ReceiveAbortIsSendersCancel()) {
    ReceiveFileClose();
    ReceiveSendersCancelReport();
  } else {
    ReceiveTallyFailed();
    ReceiveFileClose();
    LogWithPath("Error: Reception aborted.", "エラー：受信中止");
    CountError();
  }
  CommandQueueAppend("ABORT DONE");
  Receiver.AbortPending = 0;
  ClearReceivingDisplay();
  UpdateFreeSpace();
  ReportReceptionEnded();
}
