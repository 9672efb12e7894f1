// The texts of the sender's whole transfer: the overall line, once a second, and the summary.
#include "send/send_summary.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"
#include "ground/log.h"
#include "connection/secure_link.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "ground/display_clock.h"
#include "send/send_pause.h"
#include "send/send_tally.h"
#include "send/sender_state.h"
#include "ui/main_window.h"
#include "ui/overall_display.h"

// The sender waits for the user: an answer in the prompt or the rename box, or the end of a
// pause (which takes hold once the entry under way is done).
static ProgressMotion UserWait() {
  if (App.SendState == AwaitChoice || App.SendState == AwaitNewName) return ProgressAwaitingAnswer;
  if (SendPaused() && App.SendState == SendIdle) return ProgressPaused;
  return ProgressMoving;
}

static ProgressMotion SendMotion(uint64_t now) {
  const ProgressMotion wait = UserWait();
  if (wait != ProgressMoving) return wait;
  return PaceStill(SendTally.pace, now) ? ProgressStill : ProgressMoving;
}

static void ShowSendProgressOverall(uint64_t now) {
  SendTotals totals = SendTallyTotals();
  uint32_t fileNumber = SendTally.filesDone + (App.SendState != SendIdle ? 1 : 0);
  if (fileNumber == 0) fileNumber = 1;
  const uint64_t done = SendTally.bytesDone + SendTallyBytesOfFileUnderWay();
  const uint64_t speed = PaceSpeed(SendTally.pace, SendTallyBytesMoved());
  const ProgressMotion motion = SendMotion(now);
  char line[256];
  if (totals.counting) {
    char doneText[32], speedText[32];
    AmountText(done, doneText, sizeof doneText);
    AmountText(speed, speedText, sizeof speedText);
    snprintf(line, sizeof line, Text("Sending %u, %s so far, %s/s (counting...)", "送信 %u 件目、%s、%s/秒（数えています…）"),
             unsigned(fileNumber), doneText, speedText);
    ShowOverallSending(line, 0);
    return;
  }
  const SpeedHistory& history = DataChannel.speedHistory;
  ProgressFigures figures = {};
  figures.side = ProgressSending;
  figures.fileNumber = fileNumber;
  figures.files = totals.files;
  figures.filesDone = SendTally.filesDone;
  figures.done = done;
  figures.total = totals.bytes;
  figures.speed = speed;
  if (SendTallyFileUnderWay()) {
    figures.fileLeft = Sender.LocalSize - SendTallyBytesOfFileUnderWay();
    figures.fileSpeed = FileSpeedOf(history.sentPerSecond, history.sentSecondsCount, history.bytesSentThisSecond);
  }
  figures.motion = motion;
  int percent = ProgressOfAllText(line, sizeof line, figures);
  ShowOverallSending(line, percent);
}

void AppendQueuedSentence(char* line, size_t size, size_t& length, int queued) {
  // snprintf returns the length the whole text would have had, so after a truncation length can
  // exceed size; this check then keeps size - length from wrapping.
  if (length >= size) return;
  const char* text =
      queued == 0   ? Text(" Nothing is queued.", "送信リストは空です。")
      : queued == 1 ? Text(" 1 entry is still queued and goes on after the next connection.",
                           "送信リストに 1 件残っており、次の接続で続けて送信します。")
                    : Text(" %d entries are still queued and go on after the next connection.",
                           "送信リストに %d 件残っており、次の接続で続けて送信します。");
  length += size_t(snprintf(line + length, size - length, text, queued));
}

// The short form in the overall line begins with what matters: over or not, files, bytes.
static void ShowSendSummary(bool cutOff, const char* bytesText, const char* timeText, const char* speedText,
                            int queued) {
  char line[256];
  size_t length = size_t(snprintf(line, sizeof line,
                                  cutOff ? Text("Cut off: sent %u file%s, %s in %s (%s/s)",
                                                "転送中断：%u 件%s、%s を %s で送信（%s/秒）")
                                         : Text("Done: sent %u file%s, %s in %s (%s/s)",
                                                "転送完了：%u 件%s、%s を %s で送信（%s/秒）"),
                                  unsigned(SendTally.completed), PluralEnding(SendTally.completed), bytesText,
                                  timeText, speedText));
  const struct {
    uint32_t count;
    const char* text;
  } counts[] = {{SendTally.skipped, Text(", %u skipped", "、スキップ %u")},
                {SendTallyFailed(), Text(", %u failed", "、失敗 %u")},
                {uint32_t(cutOff ? queued : 0), Text(", %u still queued", "、残り %u 件")}};
  for (const auto& count : counts)
    if (count.count > 0 && length < sizeof line)
      length += size_t(snprintf(line + length, sizeof line - length, count.text, unsigned(count.count)));
  SendTotals totals = SendTallyTotals();
  ShowOverallSendingSummary(line, cutOff ? ShareInPercent(SendTally.bytesDone, totals.bytes) : 100);
}

void LogSendSummary(bool cutOff, uint64_t sentOfFileCutOff) {
  // The time the transfer moved: waiting for the user's answers or a pause does not count.
  uint64_t milliseconds = PaceMovingMs(SendTally.pace, DisplayClock());
  uint64_t seconds = milliseconds / 1000;
  uint64_t sent = SendTally.bytesSent +
                  (sentOfFileCutOff > SendTally.resumedFrom ? sentOfFileCutOff - SendTally.resumedFrom : 0);
  uint64_t speed = sent * 1000 / (milliseconds ? milliseconds : 1);
  char bytesText[32], timeText[48], speedText[32];
  AmountText(sent, bytesText, sizeof bytesText);
  DurationText(seconds, timeText, sizeof timeText);
  AmountText(speed, speedText, sizeof speedText);
  char line[512];
  int length = snprintf(line, sizeof line,
                        cutOff ? Text("Transfer cut off: sent %u file%s, %s in %s (%s/s); %u skipped, %u renamed, "
                                      "%u resumed, %u failed.",
                                      "転送中断：%u 件%s、%s を %s で送信しました（%s/秒）。スキップ %u、名前変更 %u、"
                                      "再開 %u、失敗 %u。")
                               : Text("Transfer done: sent %u file%s, %s in %s (%s/s); %u skipped, %u renamed, "
                                      "%u resumed, %u failed.",
                                      "転送完了：%u 件%s、%s を %s で送信しました（%s/秒）。スキップ %u、名前変更 %u、"
                                      "再開 %u、失敗 %u。"),
                        unsigned(SendTally.completed), PluralEnding(SendTally.completed), bytesText, timeText, speedText, unsigned(SendTally.skipped),
                        unsigned(SendTally.renamed), unsigned(SendTally.resumed), unsigned(SendTallyFailed()));
  int queued = SendListEntries();
  if (cutOff && queued > 0 && length > 0) {
    size_t written = size_t(length);
    AppendQueuedSentence(line, sizeof line, written, queued);
  }
  AppendLog(line);
  ShowSendSummary(cutOff, bytesText, timeText, speedText, queued);
  FlashIfNotInFront();
}

// Over the trusted link, only once it is complete: a line before that ends the connection.
static bool PeerTakesTotals() {
  return App.PeerTotals && App.HelloReceived && App.CommandConnected && SecureLinkReady();
}

// What will reach the peer: the totals without the files it was asked to keep.
static void TellTotals() {
  SendTotals totals = SendTallyTotals();
  if (!PeerTakesTotals() || totals.counting) return;
  const uint32_t skippedFiles = SendTally.skipped - SendTally.skippedFolders;
  uint32_t files = totals.files - (skippedFiles < totals.files ? skippedFiles : totals.files);
  uint64_t bytes = totals.bytes - (SendTally.skippedBytes < totals.bytes ? SendTally.skippedBytes : totals.bytes);
  if (SendTally.totalsSent && files == SendTally.sentFiles && bytes == SendTally.sentBytes) return;
  CommandQueueAppend(FormatText("TOTALS %u %llu", unsigned(files), (unsigned long long)bytes));
  SendTally.totalsSent = true;
  SendTally.sentFiles = files;
  SendTally.sentBytes = bytes;
}

// The list is empty and its last entry finished: the summary, and TOTALS END for the receiver.
static void EndTransfer() {
  const bool summedUp = SendTally.filesDone > 0;
  if (summedUp) LogSendSummary(false, 0);
  if (PeerTakesTotals() && SendTally.startedAt != 0) CommandQueueAppend("TOTALS END");
  SendTallyReset();
  if (!summedUp) ShowOverallSending(nullptr, 0);
}

void SendOverallTick() {
  const int entries = SendTallyLook();
  if (!SendTally.active) return;
  const uint64_t now = DisplayClock();
  if (SendTally.startedAt != 0)
    PaceLook(SendTally.pace, now, SendTallyBytesMoved() + SendTally.filesDone, UserWait() != ProgressMoving);
  if (entries == 0 && App.SendState == SendIdle) {
    EndTransfer();
    return;
  }
  // Queued while no peer takes them: nothing is being sent; the last summary stays.
  if (!App.HelloReceived || !App.CommandConnected || !SecureLinkReady()) {
    if (!OverallSendingShowsSummary()) ShowOverallSending(nullptr, 0);
    return;
  }
  TellTotals();
  if (now - SendTally.lastShown < 1000) return;
  SendTally.lastShown = now;
  ShowSendProgressOverall(now);
}

// A user who disconnects within a tick of the last reply ends a transfer that is over: the
// receiver is told so before the connection closes, instead of finding it cut off.
void SendOverallEndBeforeDisconnect() {
  if (SendTally.active && SendTallyLook() == 0 && App.SendState == SendIdle && App.CommandConnected) EndTransfer();
}

void SendOverallConnectionEnded(uint64_t sentOfFileCutOff) {
  if (!SendTally.active) {
    ShowOverallSending(nullptr, 0);
    return;
  }
  const bool over = SendListEntries() == 0;
  const bool summedUp = SendTally.filesDone > 0 || SendTally.startedAt != 0;
  if (summedUp) LogSendSummary(!over, sentOfFileCutOff);
  SendTallyReset();
  if (!summedUp) ShowOverallSending(nullptr, 0);
}
