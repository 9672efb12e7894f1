// The texts of the sender's whole transfer: the overall line, once a second, and the summary.
#include "send/send_summary.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "ground/display_clock.h"
#include "send/send_tally.h"
#include "ui/main_window.h"
#include "ui/overall_display.h"

static void ShowSendProgressOverall() {
  SendTotals totals = SendTallyTotals();
  uint32_t fileNumber = SendTally.filesDone + (App.SendState != SendIdle ? 1 : 0);
  if (fileNumber == 0) fileNumber = 1;
  uint64_t done = SendTally.bytesDone + SendTallyBytesOfFileUnderWay();
  uint64_t speed = PaceSample(SendTally.pace, DisplayClock(), done);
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
  int percent = ProgressOfAllText(line, sizeof line, ProgressSending, fileNumber, totals.files, SendTally.filesDone,
                                  done, totals.bytes, speed);
  ShowOverallSending(line, percent);
}

void AppendQueuedSentence(char* line, size_t size, size_t& length, int queued) {
  if (length >= size) return;
  const char* text =
      queued == 0   ? Text(" Nothing is queued.", "送信リストは空です。")
      : queued == 1 ? Text(" 1 entry is still queued and goes on after the next connection.",
                           "送信リストに 1 件残っており、次の接続で続けて送信します。")
                    : Text(" %d entries are still queued and go on after the next connection.",
                           "送信リストに %d 件残っており、次の接続で続けて送信します。");
  length += size_t(snprintf(line + length, size - length, text, queued));
}

void LogSendSummary(bool cutOff, uint64_t sentOfFileCutOff) {
  uint64_t milliseconds = SendTally.startedAt ? DisplayClock() - SendTally.startedAt : 0;
  uint64_t seconds = milliseconds / 1000;
  uint64_t sent = SendTally.bytesSent +
                  (sentOfFileCutOff > SendTally.resumedFrom ? sentOfFileCutOff - SendTally.resumedFrom : 0);
  uint64_t speed = sent * 1000 / (milliseconds ? milliseconds : 1);
  uint32_t failed = SendTally.filesDone - SendTally.completed - SendTally.skipped;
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
                        unsigned(SendTally.renamed), unsigned(SendTally.resumed), unsigned(failed));
  int queued = SendListEntries();
  if (cutOff && queued > 0 && length > 0) {
    size_t written = size_t(length);
    AppendQueuedSentence(line, sizeof line, written, queued);
  }
  AppendLog(line);
  FlashIfNotInFront();
}

static bool PeerTakesTotals() { return App.PeerTotals && App.HelloReceived && App.CommandConnected; }

// What will reach the peer: the totals without the files it was asked to keep.
static void TellTotals() {
  SendTotals totals = SendTallyTotals();
  if (!PeerTakesTotals() || totals.counting) return;
  uint32_t files = totals.files - (SendTally.skipped < totals.files ? SendTally.skipped : totals.files);
  uint64_t bytes = totals.bytes - (SendTally.skippedBytes < totals.bytes ? SendTally.skippedBytes : totals.bytes);
  if (SendTally.totalsSent && files == SendTally.sentFiles && bytes == SendTally.sentBytes) return;
  CommandQueueAppend(FormatText("TOTALS %u %llu", unsigned(files), (unsigned long long)bytes));
  SendTally.totalsSent = true;
  SendTally.sentFiles = files;
  SendTally.sentBytes = bytes;
}

void SendOverallTick() {
  const int entries = SendTallyLook();
  if (!SendTally.active) return;
  if (entries == 0 && App.SendState == SendIdle) {
    if (SendTally.filesDone > 0) LogSendSummary(false, 0);
    if (PeerTakesTotals() && SendTally.startedAt != 0) CommandQueueAppend("TOTALS END");
    SendTallyReset();
    return;
  }
  // Queued while no peer takes them: nothing is being sent.
  if (!App.HelloReceived || !App.CommandConnected) {
    ShowOverallSending(nullptr, 0);
    return;
  }
  TellTotals();
  uint64_t now = DisplayClock();
  if (now - SendTally.lastShown < 1000) return;
  SendTally.lastShown = now;
  ShowSendProgressOverall();
}

void SendOverallConnectionEnded(uint64_t sentOfFileCutOff) {
  if (!SendTally.active) return;
  const bool over = SendListEntries() == 0;
  if (SendTally.filesDone > 0 || SendTally.startedAt != 0) LogSendSummary(!over, sentOfFileCutOff);
  SendTallyReset();
}
