// The file's bytes: accepting the CREATE2 reply, reading chunks straight into the
// DataChannel's send buffer, progress, completion on CLOSE and the abort handshake.
#include "send/transmission.h"
#include "send/send_pump.h"
#include "send/send_lines.h"
#include "send/send_display.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "send/send_worker.h"
#include "send/send_cancel.h"
#include "send/send_steps.h"
#include "send/send_ahead.h"
#include "send/whole_small_file.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "ground/display_clock.h"
#include "ui/counters.h"
#include "protocol/pipeline.h"
#include <cstring>

constexpr uint32_t ChunkSize = 1048576;

// The user's cancellation is logged as such, and is no error; a receiver's request that came
// before it makes the abort the receiver's.
static void Abort() {
  if (Sender.CancelRequested && !Sender.AbortRequested) {
    SendCancelLog();
    SendCancelTell();
  } else {
    AppendLog(FormatText("%s %s", Text("Error: Transmission aborted.", "エラー：送信中止"),
                         Sender.LocalPath));
    CountError();
  }
  // A file sent ahead may have had its ABORT REQUEST answered before it became the current one.
  if (!Sender.AbortAtSent) QueueAbortAtLine(Sender.LocalSize - Sender.BytesToRead);
  Sender.AbortAtSent = 1;
  SendDisplayLine(Text("Waiting for Synchronize.", "同期待ち"));
  App.SendState = AwaitAbortDone;
}

static void EndOfData() {
  CloseSendFile();
  if (Sender.AbortRequested || Sender.AbortedLocally) {
    Abort();
    return;
  }
  SendDisplayProgress(100);
  App.SendState = AwaitClose;
}

// The bytes still waiting in the send buffer were never handed to the socket: they go back
// to the unread part, so ABORT AT names the offset the receiver can actually reach. The
// receiver's ABORT REQUEST may cross this abort on the wire; kept apart from it, that request
// is taken as the same abort and not as a second one.
static void AbortLocally() {
  Sender.BytesToRead += DataChannel.sendLength;
  DataChannel.sendLength = 0;
  Sender.AbortedLocally = 1;
  EndOfData();
}

// A receiver that repeats the CLOSE code of an empty file in its CREATE2 reports with it
// only the warnings of setting the file's times or attributes: the file has arrived.
static bool IsEmptyFileCompletedWithWarnings() {
  return Sender.LocalSize == 0 && Sender.CreateReply >= 1 && Sender.CreateReply <= 3 &&
         Sender.CloseReply == Sender.CreateReply;
}

static void LogReadFailure() {
  AppendLog(FormatText("%s %s", Text("Error: Unable to read.", "エラー：読み込み失敗"),
                       Sender.LocalPath));
  CountError();
}

// Between two VOKs that agreed on PIPELINE the receiver drops a small file's size in bytes
// after any failed CREATE of it, whether or not they came with the CREATE: a file that waited
// for its CREATE2 (the send buffer still held earlier bytes) sends as many in its place, or
// the receiver would drop the next file's. They are never written, so they are zeros.
static void SendBytesTheReceiverDrops() {
  if (!App.PeerPipeline || Sender.DataWithCreate || Sender.DirReply == 3 || !GoesWithCreate(Sender.LocalSize))
    return;
  const uint32_t size = static_cast<uint32_t>(Sender.LocalSize);
  if (DataChannel.state != Connected || !EndpointReserveSend(DataChannel, size)) {
    // The data channel can no longer say where the next file begins.
    App.IdleRequested = 1;
    return;
  }
  std::memset(DataChannel.sendBuffer + DataChannel.sendLength, 0, size);
  DataChannel.sendLength += size;
  EndpointSendSoon(DataChannel);
}

static void CreateFailed() {
  // With CONFIRM the receiver refuses a CREATE with 32 when the file exists now; on a CREATE
  // that was not a CREATENEW (its DIR asked again) it is a refusal to create all the same.
  const bool refused = Sender.CreateReply == 8 || (App.PeerConfirm && Sender.CreateReply == StaleAnswerCode);
  const char* message = refused ? Text("Error: Unable to create.", "エラー：作成失敗")
                                : Text("Error: Unable to update.", "エラー：更新失敗");
  AppendLog(FormatText("%s %s%s", message, ShownName(Sender.LocalPath), ShownName(Sender.RenameSuffix)));
  CountError();
  CloseSendFile();
  SendBytesTheReceiverDrops();
  FinishEntry();
}

// CONFIRM: the receiver refused the CREATENEW, as a file of that name appeared since its
// answer given ahead. Nothing failed: the entry is asked about again, and the existing-file
// prompt, a choice applied to all or a resume decide as in its own turn. Its CREATE is then
// an ordinary one, so a receiver that refuses every file this way gets one answer per file.
static bool StaleAnswerRefused() {
  return Sender.AnsweredAhead && Sender.CreateReply == StaleAnswerCode;
}

static void AskAgainAfterRefusal() {
  CloseSendFile();
  SendBytesTheReceiverDrops();
  Sender.DataWithCreate = 0;
  Sender.CreateReply = -1;
  Sender.CloseReply = -1;
  SendDisplayClear();
  DirAskAgain();
}

static void BeginFileData();

void AwaitCreateReplyStep() {
  if (Sender.CreateReply == -1) return;
  if (StaleAnswerRefused()) {
    AskAgainAfterRefusal();
    return;
  }
  if (Sender.CreateReply != 0 && !IsEmptyFileCompletedWithWarnings()) {
    CreateFailed();
    return;
  }
  BeginFileData();
}

// Between two VOKs that agreed on PIPELINE, a small file's bytes follow its CREATE at once:
// the receiver holds them until the CREATE has opened the file, and drops them if it could
// not. They are read before the CREATE goes out, so that nothing of the file is ever aborted
// (an abort could not say which of the bytes the receiver dropped); without room for them
// the file goes the usual way. A file of such a size that cannot be read whole is not offered
// at all: a receiver whose CREATE of it failed would drop that many bytes of the next file.
bool SendDataWithCreate() {
  Sender.DataWithCreate = 0;
  if (!App.PeerPipeline || !SendBufferTakesWholeFile(Sender.LocalSize)) return false;
  if (!ReadWholeSmallFile(Sender)) {
    LogReadFailure();
    CloseSendFile();
    FinishEntry();
    return true;
  }
  Sender.DataWithCreate = 1;
  QueueCreateLine();
  EndpointSendSoon(DataChannel);
  BeginFileData();
  return true;
}

static void BeginFileData() {
  Sender.AbortRequested = 0;
  Sender.AbortedLocally = 0;
  Sender.AbortDone = 0;
  Sender.AbortAtSent = 0;
  // Cancelled while the reply was awaited: the receiver has the file open now, and takes
  // the abort at the offset it was created or resumed at. An empty file is complete already.
  if (Sender.CancelRequested && Sender.LocalSize != 0 && !Sender.DataWithCreate) {
    AbortLocally();
    return;
  }
  Sender.CancelRequested = 0;
  SendDisplayFile(Sender.LocalSize, Sender.RemoteName, 0);
  if (Sender.DirReply == 3) {
    AppendLog(FormatText("%s %s", Text("Transmission resumed.", "送信再開"), ShownName(Sender.LocalPath)));
    SendTallyResumed();
  }
  DataChannel.speedHistory.sentSecondsCount = 0;
  DataChannel.speedHistory.bytesSentThisSecond = 0;
  if (Sender.LocalSize == 0) {
    EndOfData();
    return;
  }
  Sender.LastSendDisplay = DisplayClock();
  App.SendState = SendingData;
}

// Reads one chunk behind the bytes waiting in the send buffer; false when the file must be
// aborted (the abort has then been started).
static bool ReadChunk() {
  uint32_t chunk = Sender.BytesToRead < ChunkSize ? static_cast<uint32_t>(Sender.BytesToRead)
                                                  : ChunkSize;
  if (DataChannel.state != Connected) {
    DataChannel.lastError = ErrorWrongState;
    AbortLocally();
    return false;
  }
  if (!EndpointReserveSend(DataChannel, chunk)) {
    DataChannel.lastError = ErrorOutOfMemory;
    AbortLocally();
    return false;
  }
  DWORD read = 0;
  if (!ReadFile(Sender.SendFile, DataChannel.sendBuffer + DataChannel.sendLength, chunk, &read,
                nullptr) ||
      read != chunk) {
    LogReadFailure();
    AbortLocally();
    return false;
  }
  DataChannel.sendLength += chunk;
  EndpointSendSoon(DataChannel);
  Sender.BytesToRead -= chunk;
  return true;
}

static void ShowSendProgress() {
  uint64_t now = DisplayClock();
  if (now - Sender.LastSendDisplay < 1000) return;
  Sender.LastSendDisplay = now;
  uint64_t waiting = Sender.BytesToRead + DataChannel.sendLength;
  uint64_t sent = Sender.LocalSize - waiting;
  uint64_t hundredth = Sender.LocalSize / 100 ? Sender.LocalSize / 100 : 1;
  SendDisplayProgress(static_cast<int>(sent / hundredth));
  const SpeedHistory& history = DataChannel.speedHistory;
  uint64_t speed = history.bytesSentThisSecond;
  if (history.sentSecondsCount > 0) {
    uint64_t total = 0;
    for (int32_t i = 0; i < history.sentSecondsCount && i < 10; ++i)
      total += history.sentPerSecond[i];
    speed = total / static_cast<uint64_t>(history.sentSecondsCount);
  }
  SendDisplaySpeed(ProgressSpeedText(sent, Sender.LocalSize, speed));
}

// A worker that could not start leaves the sending to the DataChannel's buffer. A small file
// goes through that buffer too: handing it to the worker would cost it more than its bytes.
static bool HandDataToWorker() {
  return Sender.BytesToRead > SendWorkerLeastBytes && DataChannel.sendLength == 0 &&
         DataChannel.socket != INVALID_SOCKET && DataChannel.state == Connected &&
         SendWorkerStart();
}

void SendWorkerProgressed() { ShowSendProgress(); }

// The worker has stopped: BytesToRead counts what it did not hand to the socket.
void SendWorkerFinished(int outcome, uint32_t error) {
  if (outcome == SendWorkerReadFailed) {
    LogReadFailure();
    AbortLocally();
  } else if (outcome == SendWorkerSocketFailed) {
    EndpointFail(DataChannel, error);
  }
}

// A closed or failed socket is left to the socket layer, which sees it again once the writes
// are taken back.
void SendWorkerEndedBeforeStop(int outcome) {
  if (outcome == SendWorkerReadFailed) LogReadFailure();
}

void SendingDataStep() {
  if (SendWorkerActive()) {
    // Once a second, whether or not bytes move: a peer that stops reading shows as a speed
    // that falls, not as a line that stands still.
    if (!Sender.AbortRequested && !Sender.CancelRequested) {
      SendWorkerCatchUp();
      ShowSendProgress();
      return;
    }
    SendWorkerStop();
  }
  if (Sender.AbortRequested) {
    EndOfData();
    return;
  }
  // Once every byte is with the socket the file is complete on the wire: it completes. So
  // does a file whose bytes went with its CREATE.
  if (Sender.CancelRequested) {
    if (!Sender.DataWithCreate && (Sender.BytesToRead != 0 || DataChannel.sendLength != 0)) {
      AbortLocally();
      return;
    }
    SendCancelTooLate();
  }
  if (HandDataToWorker()) return;
  if (Sender.BytesToRead != 0 && DataChannel.sendLength < ChunkSize && !ReadChunk()) return;
  ShowSendProgress();
  if (Sender.BytesToRead != 0 || DataChannel.sendLength != 0) return;
  EndOfData();
}

void AwaitCloseStep() {
  // A file whose bytes went with its CREATENEW, refused: a file sent ahead of it (OVERLAP)
  // has its replies come first, and its CREATE is handled at once; this entry is asked about
  // again once that file has ended, so that its replies come behind them.
  if (Sender.DataWithCreate && StaleAnswerRefused()) {
    if (SendAheadAwaitsLastReply()) return;
    AskAgainAfterRefusal();
    return;
  }
  // A file whose bytes went with its CREATE: a CREATE2 that is not 0 ends it, and no CLOSE
  // comes.
  if (Sender.DataWithCreate && Sender.CreateReply != -1 && Sender.CreateReply != 0) {
    CreateFailed();
    return;
  }
  if (Sender.AbortRequested) {
    Abort();
    return;
  }
  if (Sender.CloseReply == -1) return;
  if (Sender.CloseReply & 0x01) {
    AppendLog(FormatText(Text("Warning: Unable to set a file's attributes. %s%s",
                              "警告： %s%s の属性を設定できませんでした。"),
                         ShownName(Sender.LocalPath), ShownName(Sender.RenameSuffix)));
    CountWarning();
  }
  if (Sender.CloseReply & 0x02) {
    AppendLog(FormatText(Text("Warning: Unable to set time stamp. %s%s",
                              "警告： %s%s の日付情報を設定できませんでした。"),
                         ShownName(Sender.LocalPath), ShownName(Sender.RenameSuffix)));
    CountWarning();
  }
  AppendLog(FormatText("%s %s%s", Text("Transmission completed.", "送信完了"), ShownName(Sender.LocalPath),
                       ShownName(Sender.RenameSuffix)));
  SendTallyCompleted();
  PlaySoundFile("SendDone.wav");
  FinishEntry();
}

void AwaitAbortDoneStep() {
  if (Sender.AbortDone) FinishEntry();
}
