// The overall line's text and per cent.
#include "ground/progress_of_all.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"

// Builds the overall line of a transfer and the per cent for its bar from one set of figures.
// ProgressOfAllText takes the time from ProgressSecondsLeft and the ending from
// ProgressMotionText, and picks the wording by side, speed and motion. Its return value comes from
// ShareInPercent, which gives 100 even when more is done than the total.
int ShareInPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  if (done >= total) return 100;
  // A peer's totals may be near 2^64: done * 100 would wrap.
  return int(total > UINT64_MAX / 100 ? done / (total / 100) : done * 100 / total);
}

uint64_t ProgressSecondsLeft(const ProgressFigures& f) {
  const uint64_t left = f.total > f.done ? f.total - f.done : 0;
  // A speed of 0 would divide by zero below; ProgressOfAllText leaves the resulting time out of
  // the line in that case.
  const uint64_t speed = f.speed ? f.speed : 1;
  if (f.fileLeft == 0 || f.fileSpeed == 0) return left / speed + (left ? 1 : 0);
  const uint64_t behind = left > f.fileLeft ? left - f.fileLeft : 0;
  // With 1000 bytes left, 400 of them in this file at 100 a second and the rest at 200, this gives
  // 4 + 3 + 1 = 8 seconds.
  return f.fileLeft / f.fileSpeed + behind / speed + 1;
}

const char* ProgressMotionText(ProgressMotion motion) {
  switch (motion) {
    case ProgressStill:
      return Text(", nothing is moving", "、止まっています");
    case ProgressAwaitingAnswer:
      return Text(", waiting for your answer", "、回答待ちです");
    case ProgressPaused:
      return Text(", paused", "、一時停止中です");
    default:
      return "";
  }
}

int ProgressOfAllText(char* line, size_t size, const ProgressFigures& f) {
  // Capped at files first and raised to 1 afterwards, so the number shown is never 0, even when
  // files is 0.
  uint32_t fileNumber = f.fileNumber > f.files ? f.files : f.fileNumber;
  if (fileNumber == 0) fileNumber = 1;
  char doneText[32], totalText[32], speedText[32], leftText[48];
  AmountText(f.done, doneText, sizeof doneText);
  AmountText(f.total, totalText, sizeof totalText);
  AmountText(f.speed, speedText, sizeof speedText);
  DurationText(ProgressSecondsLeft(f), leftText, sizeof leftText);
  const bool sending = f.side == ProgressSending;
  if (f.speed == 0 || f.motion != ProgressMoving)
    snprintf(line, size, sending ? Text("Sending %u of %u, %s of %s%s", "送信 %u/%u 件、%s/%s%s")
                                 : Text("Receiving %u of %u, %s of %s%s", "受信 %u/%u 件、%s/%s%s"),
             unsigned(fileNumber), unsigned(f.files), doneText, totalText, ProgressMotionText(f.motion));
  else
    snprintf(line, size,
             sending ? Text("Sending %u of %u, %s of %s, %s/s, %s left", "送信 %u/%u 件、%s/%s、%s/秒、残り %s")
                     : Text("Receiving %u of %u, %s of %s, %s/s, %s left", "受信 %u/%u 件、%s/%s、%s/秒、残り %s"),
             unsigned(fileNumber), unsigned(f.files), doneText, totalText, speedText, leftText);
  return f.total ? ShareInPercent(f.done, f.total) : ShareInPercent(f.filesDone, f.files);
}
