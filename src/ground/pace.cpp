// Speed over the last ten seconds that moved, and the time a transfer moved.
#include "ground/pace.h"

// Measures a transfer's speed on a clock that advances only with movement. PaceLook gathers that
// time in movingMs, and PaceSpeed passes it to PaceSample as the current time, so PaceLook has to
// run first for the newest stretch to count. During a wait or stillness no new samples are kept.
uint64_t PaceSample(PaceRecord& pace, uint64_t now, uint64_t done) {
  if (pace.count == 0 || now - pace.at[pace.count - 1] >= 1000) {
    if (pace.count == 11) {
      for (int i = 0; i < 10; ++i) {
        pace.at[i] = pace.at[i + 1];
        pace.done[i] = pace.done[i + 1];
      }
      pace.count = 10;
    }
    pace.at[pace.count] = now;
    pace.done[pace.count] = done;
    ++pace.count;
  }
  uint64_t span = now - pace.at[0];
  if (span < 1000 || done < pace.done[0]) return 0;
  return (done - pace.done[0]) * 1000 / span;
}

void PaceLook(PaceRecord& pace, uint64_t now, uint64_t mark, bool waiting) {
  // A clock that went back only resets the baseline; the moving time gathered so far stays.
  if (!pace.looked || now < pace.lookedAt) {
    pace.looked = true;
    pace.lookedAt = pace.movedAt = now;
    pace.mark = mark;
    return;
  }
  const uint64_t step = now - pace.lookedAt;
  pace.lookedAt = now;
  if (waiting) {
    pace.movedAt = now;
    pace.mark = mark;
    return;
  }
  if (mark == pace.mark) return;
  const uint64_t gap = now - pace.movedAt;
  // With the last change at 1000 and looks every 100 ms, a change seen at 3500 adds 2500, but one
  // seen at 6000 adds only 100.
  pace.movingMs += gap <= PaceStillAfter ? gap : step;
  pace.movedAt = now;
  pace.mark = mark;
}

uint64_t PaceMovingMs(const PaceRecord& pace, uint64_t now) {
  if (!pace.looked || now < pace.movedAt) return pace.movingMs;
  const uint64_t gap = now - pace.movedAt;
  return pace.movingMs + (gap <= PaceStillAfter ? gap : 0);
}

uint64_t PaceSpeed(PaceRecord& pace, uint64_t moved) { return PaceSample(pace, pace.movingMs, moved); }

bool PaceStill(const PaceRecord& pace, uint64_t now) {
  return pace.looked && now > pace.movedAt && now - pace.movedAt > PaceStillAfter;
}
