// The pace of a whole transfer: how far it had got at each of the last whole seconds, so
// that its speed is that of the last seconds, across files (a file's own speed history
// starts again with each file).
#pragma once
#include <cstdint>

struct PaceRecord {
  uint64_t at[11];     // DisplayClock of each sample, oldest first
  uint64_t done[11];   // bytes done by then
  int count;
};

// Takes a sample (at most one a second is kept); returns the bytes a second over the samples
// kept, 0 before two samples a second apart.
uint64_t PaceSample(PaceRecord& pace, uint64_t now, uint64_t done);
