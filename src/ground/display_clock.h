// The 64-bit millisecond clock that paces both progress displays and times the transfers,
// and the per-file speed text.
#pragma once
#include <cstdint>

// 64-bit milliseconds from GetTickCount, carrying across the 2^32 wrap.
uint64_t DisplayClock();
// For tests: the clock as if GetTickCount had returned tick.
uint64_t DisplayClockFrom(uint32_t tick);
// "%u%%  %llu.%llu KB/sec  %u:%02u:%02u\n" for the given figures (speed 0 counts as 1).
const char* ProgressSpeedText(uint64_t done, uint64_t size, uint64_t speed);
// A file's own speed, as its line shows it: the mean of the channel's last (up to ten) whole
// seconds, or the bytes of this second before one has ended.
uint64_t FileSpeedOf(const uint32_t* perSecond, int32_t seconds, uint32_t thisSecond);
// done / (size / 100), the divisor 0 taken as 1: the progress bar position.
unsigned ProgressPercent(uint64_t done, uint64_t size);
