// The texts of the receiving side's whole transfer.
#include "receive/receive_summary.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"
#include "net/socket_endpoint.h"
#include "ground/display_clock.h"
#include "receive/receive_state.h"
#include "receive/receive_tally.h"
#include "receive/receive_worker.h"
#include "ui/overall_display.h"

// Turns the receive tally into text: a running line while files come, and a summary that is logged
// and left in the overall line at the end. A tick first folds in the worker's bytes, then feeds
// the pace record, and draws at most once a second. Both endings make one set of figures, write
// the long and the short text from it, and reset the tally last, because the texts still read it.
static void ShowReceiveProgressOverall(uint64_t now) {
  const uint64_t moved = ReceiveTallyBytesDone();
  const uint64_t speed = PaceSpeed(ReceiveTally.pace, moved);
  const ProgressMotion motion = PaceStill(ReceiveTally.pace, now) ? ProgressStill : ProgressMoving;
  const bool open = ReceiveFileIsOpen();
  char line[256];
  if (!ReceiveTally.totalsKnown) {
    char doneText[32], speedText[32];
    AmountText(moved, doneText, sizeof doneText);
    AmountText(speed, speedText, sizeof speedText);
    if (motion == ProgressMoving)
      snprintf(line, sizeof line, Text("Received %u file%s, %s, %s/s", "受信 %u 件%s、%s、%s/秒"),
               unsigned(ReceiveTally.completed), PluralEnding(ReceiveTally.completed), doneText, speedText);
    else
      snprintf(line, sizeof line, Text("Received %u file%s, %s%s", "受信 %u 件%s、%s%s"),
               unsigned(ReceiveTally.completed), PluralEnding(ReceiveTally.completed), doneText,
               ProgressMotionText(motion));
    ShowOverallReceiving(line, 0);
    return;
  }
  const SpeedHistory& history = DataChannel.speedHistory;
  ProgressFigures figures = {};
  figures.side = ProgressReceiving;
  // The open file counts as the next one: with 3 ended and one open this is 4, between files it is
  // 3.
  figures.fileNumber = ReceiveTallyFilesEnded() + (open ? 1 : 0);
  figures.files = ReceiveTally.totalFiles;
  figures.filesDone = ReceiveTallyFilesEnded();
  figures.done = ReceiveTallyBytesOfAll();
  figures.total = ReceiveTally.totalBytes;
  figures.speed = speed;
  // The comparison guards the unsigned subtraction: ReceivedBytes at or past ReceiveSize gives 0,
  // not a huge remainder.
  figures.fileLeft = open && Receiver.ReceiveSize > Receiver.ReceivedBytes ? Receiver.ReceiveSize - Receiver.ReceivedBytes : 0;
  figures.fileSpeed = FileSpeedOf(history.receivedPerSecond, history.receivedSecondsCount, history.bytesReceivedThisSecond);
  figures.motion = motion;
  int percent = ProgressOfAllText(line, sizeof line, figures);
  ShowOverallReceiving(line, percent);
}

void ReceiveOverallTick() {
  if (!ReceiveTally.active) return;
  // A worker that took a block and then nothing reports no progress: what it wrote is
  // counted here, so the overall line never stands behind the file.
  ReceiveWorkerCatchUp();
  const uint64_t now = DisplayClock();
  // The files ended are added to the bytes so that an empty file also changes the figure handed
  // over: 0 bytes and 1 file ended give 1.
  PaceLook(ReceiveTally.pace, now, ReceiveTallyBytesDone() + ReceiveTallyFilesEnded(), false);
  if (now - ReceiveTally.lastShown < 1000) return;
  ReceiveTally.lastShown = now;
  ShowReceiveProgressOverall(now);
}

enum ReceiveEnding { ReceiveDone, ReceiveCutOff, ReceiveEndedWithConnection };

// The texts of a summary: bytes, time and speed, over the time the transfer moved.
struct SummaryFigures {
  char bytes[32], time[48], speed[32];
};

static SummaryFigures FiguresOf(uint64_t bytes) {
  SummaryFigures f;
  const uint64_t milliseconds = PaceMovingMs(ReceiveTally.pace, DisplayClock());
  AmountText(bytes, f.bytes, sizeof f.bytes);
  DurationText(milliseconds / 1000, f.time, sizeof f.time);
  // The speed comes from the milliseconds, not the whole seconds shown: 3,000,000 bytes in 1500 ms
  // are 2,000,000 a second. With 0 ms the divisor is 1, which avoids a division by zero.
  AmountText(bytes * 1000 / (milliseconds ? milliseconds : 1), f.speed, sizeof f.speed);
  return f;
}

// The caller uses the result as a printf format, so both languages must take the same eight
// arguments in the same order: completed, plural ending, bytes, time, speed, folder, resumed,
// failed.
static const char* LongForm(ReceiveEnding ending) {
  switch (ending) {
    case ReceiveDone:
      return Text("Reception done: received %u file%s, %s in %s (%s/s) into %s; %u resumed, %u failed.",
                  "受信完了：%u 件%s、%s を %s で受信しました（%s/秒、保存先 %s）。再開 %u、失敗 %u。");
    case ReceiveCutOff:
      return Text("Reception cut off: received %u file%s, %s in %s (%s/s) into %s; %u resumed, %u failed.",
                  "受信中断：%u 件%s、%s を %s で受信しました（%s/秒、保存先 %s）。再開 %u、失敗 %u。");
    default:
      return Text("Reception ended with the connection: received %u file%s, %s in %s (%s/s) into %s; "
                  "%u resumed, %u failed.",
                  "受信終了（接続終了）：%u 件%s、%s を %s で受信しました（%s/秒、保存先 %s）。再開 %u、失敗 %u。");
  }
}

static void LogReceiveSummary(ReceiveEnding ending, const SummaryFigures& f) {
  char folder[1300], line[2048];
  // Joined as in ResolveInto: nothing goes between SaveToFolder and PeerName, and a backslash only
  // after PeerName.
  snprintf(folder, sizeof folder, "%s%s%s", App.SaveToFolder, App.UsePeerFolder ? App.PeerName : "",
           App.UsePeerFolder ? "\\" : "");
  int length = snprintf(line, sizeof line, LongForm(ending), unsigned(ReceiveTally.completed),
                        PluralEnding(ReceiveTally.completed), f.bytes, f.time, f.speed, folder,
                        unsigned(ReceiveTally.resumed), unsigned(ReceiveTally.failed));
  const uint32_t missing = ReceiveTallyFilesMissing();
  // snprintf returns the length the text needed, or a negative number on failure, so length marks
  // the line's end only if the line fitted. The Japanese text names the total first, hence the
  // swapped arguments: 3 missing of 10 go in as 10, 3.
  if (missing > 0 && length > 0 && size_t(length) < sizeof line)
    snprintf(line + length, sizeof line - size_t(length),
             Text(" %u of the %u files announced were not received.", "予告された %u 件のうち %u 件は届いていません。"),
             unsigned(App.Language == LanguageJapanese ? ReceiveTally.totalFiles : missing),
             unsigned(App.Language == LanguageJapanese ? missing : ReceiveTally.totalFiles));
  AppendLog(line);
  FlashIfNotInFront();
}

// The short form in the overall line begins with what matters: over or not, files, bytes.
static void ShowReceiveSummary(ReceiveEnding ending, const SummaryFigures& f) {
  char line[256];
  int length;
  const unsigned completed = ReceiveTally.completed;
  // Only a cut-off with known totals names both counts, such as 7 of 10; otherwise the completed
  // files stand alone.
  if (ending == ReceiveCutOff && ReceiveTally.totalsKnown)
    length = snprintf(line, sizeof line, Text("Cut off: received %u of %u files, %s in %s (%s/s)",
                                              "受信中断：%u/%u 件、%s を %s で受信（%s/秒）"),
                      completed, unsigned(ReceiveTally.totalFiles), f.bytes, f.time, f.speed);
  else
    length = snprintf(line, sizeof line,
                      ending == ReceiveDone  ? Text("Done: received %u file%s, %s in %s (%s/s)",
                                                    "受信完了：%u 件%s、%s を %s で受信（%s/秒）")
                      : ending == ReceiveCutOff ? Text("Cut off: received %u file%s, %s in %s (%s/s)",
                                                       "受信中断：%u 件%s、%s を %s で受信（%s/秒）")
                                                : Text("Connection ended: received %u file%s, %s in %s (%s/s)",
                                                       "受信終了（接続終了）：%u 件%s、%s を %s で受信（%s/秒）"),
                      completed, PluralEnding(completed), f.bytes, f.time, f.speed);
  if (ReceiveTally.failed > 0 && length > 0 && size_t(length) < sizeof line)
    snprintf(line + length, sizeof line - size_t(length), Text(", %u failed", "、失敗 %u"),
             unsigned(ReceiveTally.failed));
  // A finished transfer fills the bar even when no totals came; the other endings leave it at the
  // share reached, or at 0 without totals.
  int percent = ending == ReceiveDone ? 100
                : ReceiveTally.totalsKnown ? ShareInPercent(ReceiveTallyBytesOfAll(), ReceiveTally.totalBytes)
                                           : 0;
  ShowOverallReceiving(line, percent);
}

// The bytes are handed in, not read from the tally here: once the open file is closed,
// ReceiveTallyBytesDone no longer counts its part.
static void SumUp(ReceiveEnding ending, uint64_t bytes) {
  const SummaryFigures figures = FiguresOf(bytes);
  LogReceiveSummary(ending, figures);
  ShowReceiveSummary(ending, figures);
}

void ReceiveOverallTransferEnded() {
  // An end told while a file is open changes nothing: the tally goes on and is left for a later
  // end to sum up.
  if (ReceiveFileIsOpen()) return;
  if (ReceiveTally.active) SumUp(ReceiveDone, ReceiveTallyBytesDone());
  ReceiveTallyReset();
}

// Has to be asked before the tally is reset. Without announced totals it is false, since the
// missing count is then 0.
bool ReceiveOverallCutOffNow() { return ReceiveTally.active && ReceiveTallyFilesMissing() > 0; }

// Without the sender's TOTALS END the transfer is not known to be over: announced files that
// never came, or a file open, make it cut off; without totals it ended with the connection.
void ReceiveOverallConnectionEnded(bool fileWasOpen, uint64_t received) {
  if (!ReceiveTally.active) {
    ShowOverallReceiving(nullptr, 0);
    ReceiveTallyReset();
    return;
  }
  // Counting the file as failed first also takes it out of the missing: with 10 announced and 7
  // completed, 2 are missing, not 3. The next line still tests fileWasOpen, because cutting off
  // the last file leaves 0 missing.
  if (fileWasOpen) ++ReceiveTally.failed;
  SumUp(fileWasOpen || ReceiveTallyFilesMissing() > 0 ? ReceiveCutOff : ReceiveEndedWithConnection, received);
  ReceiveTallyReset();
}
