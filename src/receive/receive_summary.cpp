// The texts of the receiving side's whole transfer.
#include "receive/receive_summary.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"
#include "receive/data_reception.h"
#include "receive/receive_state.h"
#include "receive/receive_tally.h"
#include "ui/overall_display.h"

// Turns the running tally into text: an overall line for the window while files come, and one log
// line when the transfer or the connection ends. The tick does nothing until the tally is active,
// then repaints at most once a second, and each repaint feeds the pace record a new sample. Both
// end handlers log before they reset the tally, because the reset wipes the counts and the start
// time that the summary reads.
static void ShowReceiveProgressOverall() {
  uint64_t done = ReceiveTallyBytesDone();
  uint64_t speed = PaceSample(ReceiveTally.pace, DisplayClock(), done);
  uint32_t fileNumber = ReceiveTally.completed + ReceiveTally.failed + (ReceiveFileIsOpen() ? 1 : 0);
  char doneText[32], speedText[32], line[256];
  AmountText(done, doneText, sizeof doneText);
  AmountText(speed, speedText, sizeof speedText);
  if (!ReceiveTally.totalsKnown) {
    snprintf(line, sizeof line, Text("Received %u file%s, %s, %s/s", "受信 %u 件%s、%s、%s/秒"),
             unsigned(ReceiveTally.completed), PluralEnding(ReceiveTally.completed), doneText, speedText);
    ShowOverallReceiving(line, 0);
    return;
  }
  uint32_t filesDone = ReceiveTally.completed + ReceiveTally.failed;
  int percent = ProgressOfAllText(line, sizeof line, ProgressReceiving, fileNumber, ReceiveTally.totalFiles, filesDone,
                                  done, ReceiveTally.totalBytes, speed);
  ShowOverallReceiving(line, percent);
}

void ReceiveOverallTick() {
  if (!ReceiveTally.active) return;
  uint64_t now = DisplayClock();
  if (now - ReceiveTally.lastShown < 1000) return;
  ReceiveTally.lastShown = now;
  ShowReceiveProgressOverall();
}

static void LogReceiveSummary(bool cutOff, uint64_t bytes) {
  uint64_t milliseconds = ReceiveTally.startedAt ? DisplayClock() - ReceiveTally.startedAt : 0;
  // A duration of 0 ms is taken as 1, which avoids a division by zero. For example, 5,000,000
  // bytes in 2,000 ms give 2,500,000 bytes per second.
  uint64_t speed = bytes * 1000 / (milliseconds ? milliseconds : 1);
  char bytesText[32], timeText[48], speedText[32], folder[1300];
  AmountText(bytes, bytesText, sizeof bytesText);
  DurationText(milliseconds / 1000, timeText, sizeof timeText);
  AmountText(speed, speedText, sizeof speedText);
  snprintf(folder, sizeof folder, "%s%s%s", App.SaveToFolder, App.UsePeerFolder ? App.PeerName : "",
           App.UsePeerFolder ? "\\" : "");
  AppendLog(FormatText(
      cutOff ? Text("Reception cut off: received %u file%s, %s in %s (%s/s) into %s; %u resumed, %u failed.",
                    "受信中断：%u 件%s、%s を %s で受信しました（%s/秒、保存先 %s）。再開 %u、失敗 %u。")
             : Text("Reception done: received %u file%s, %s in %s (%s/s) into %s; %u resumed, %u failed.",
                    "受信完了：%u 件%s、%s を %s で受信しました（%s/秒、保存先 %s）。再開 %u、失敗 %u。"),
      unsigned(ReceiveTally.completed), PluralEnding(ReceiveTally.completed), bytesText, timeText, speedText, folder, unsigned(ReceiveTally.resumed),
      unsigned(ReceiveTally.failed)));
  FlashIfNotInFront();
}

void ReceiveOverallTransferEnded() {
  // While a file is still open, neither the summary nor the reset happens, so the tally runs on
  // and a later end reports that file too.
  if (ReceiveTally.active && !ReceiveFileIsOpen()) LogReceiveSummary(false, ReceiveTallyBytesDone());
  if (!ReceiveFileIsOpen()) ReceiveTallyReset();
}

// The byte count is passed in because ReceiveTallyBytesDone adds an unfinished file's bytes only
// while that file is open. The cut-off wording appears only when a file was interrupted; otherwise
// the summary reads as done.
void ReceiveOverallConnectionEnded(bool fileWasOpen, uint64_t received) {
  if (ReceiveTally.active) {
    if (fileWasOpen) ++ReceiveTally.failed;
    LogReceiveSummary(fileWasOpen, received);
  }
  ReceiveTallyReset();
}
