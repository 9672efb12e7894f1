// The pace of a whole transfer: the time it spent moving (not the time it waited for the
// user, nor a long stillness), and how far it had got at each of the last whole seconds of
// that time, so that its speed is that of the last seconds that moved, across files (a
// file's own speed history starts again with each file).
#pragma once
#include <cstdint>

// Nothing moved for this long: the transfer stands still, and the time does not count.
constexpr uint64_t PaceStillAfter = 3000;

struct PaceRecord {
  uint64_t at[11];     // moving time of each sample, oldest first
  uint64_t done[11];   // bytes moved by then
  int count;
  uint64_t movingMs;   // the time the transfer moved
  bool looked;         // PaceLook was called since the record was zeroed
  uint64_t lookedAt;   // DisplayClock at the last look
  uint64_t movedAt;    // DisplayClock when the mark last changed, or the last wait ended
  uint64_t mark;
};

// Takes a sample (at most one a second is kept); returns the bytes a second over the samples
// kept, 0 before two samples a second apart.
uint64_t PaceSample(PaceRecord& pace, uint64_t now, uint64_t done);
// A look at each tick. mark is any count that grows whenever something moves (bytes and
// files); waiting: the transfer waits for the user (a prompt, a pause). The time since the
// mark last changed counts as moving when it changes again within PaceStillAfter; of a longer
// stillness only the last tick's step counts, and of a wait nothing.
void PaceLook(PaceRecord& pace, uint64_t now, uint64_t mark, bool waiting);
// The time moved up to now, for a summary taken as the transfer ends (at its last reply, not
// at a tick): the stretch since the last look that saw a move counts too, unless it was a
// stillness. A transfer over within one tick has moved for that stretch, not for no time.
uint64_t PaceMovingMs(const PaceRecord& pace, uint64_t now);
// The speed over the last seconds that moved, for bytes moved so far.
uint64_t PaceSpeed(PaceRecord& pace, uint64_t moved);
// Nothing moved for longer than PaceStillAfter, a wait for the user aside.
bool PaceStill(const PaceRecord& pace, uint64_t now);
