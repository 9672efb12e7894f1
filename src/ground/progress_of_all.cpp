// The overall line's text and per cent.
#include "ground/progress_of_all.h"
#include <cstdio>
#include "ground/amount_text.h"
#include "ground/app_state.h"

// Composes the status line of a whole transfer and works out the bar's percentage. Amounts and
// time left are formatted into local buffers first, then a template is picked by direction and by
// whether a speed is known.
static int PercentOf(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  // The fraction rounds down, so 199 of 200 gives 99 and 100 appears only when everything is done.
  return int(done >= total ? 100 : done * 100 / total);
}

int ProgressOfAllText(char* line, size_t size, ProgressSide side, uint32_t fileNumber, uint32_t files,
                      uint32_t filesDone, uint64_t done, uint64_t total, uint64_t speed) {
  if (fileNumber > files) fileNumber = files;
  // Applied after the upper limit, so the number is at least 1 even when files is 0.
  if (fileNumber == 0) fileNumber = 1;
  char doneText[32], totalText[32], speedText[32], leftText[48];
  AmountText(done, doneText, sizeof doneText);
  AmountText(total, totalText, sizeof totalText);
  AmountText(speed, speedText, sizeof speedText);
  uint64_t left = total > done ? total - done : 0;
  // The extra second covers the rounded-down remainder: 10 bytes at 4 a second give 10 / 4 + 1 =
  // 3. At speed 0 the divisor 1 only avoids a division by zero, as that line shows no time.
  DurationText(left / (speed ? speed : 1) + (left ? 1 : 0), leftText, sizeof leftText);
  const bool sending = side == ProgressSending;
  if (speed == 0)
    snprintf(line, size, sending ? Text("Sending %u of %u, %s of %s", "送信 %u/%u 件、%s/%s")
                                 : Text("Receiving %u of %u, %s of %s", "受信 %u/%u 件、%s/%s"),
             unsigned(fileNumber), unsigned(files), doneText, totalText);
  else
    snprintf(line, size,
             sending ? Text("Sending %u of %u, %s of %s, %s/s, %s left", "送信 %u/%u 件、%s/%s、%s/秒、残り %s")
                     : Text("Receiving %u of %u, %s of %s, %s/s, %s left", "受信 %u/%u 件、%s/%s、%s/秒、残り %s"),
             unsigned(fileNumber), unsigned(files), doneText, totalText, speedText, leftText);
  return total ? PercentOf(done, total) : PercentOf(filesDone, files);
}
