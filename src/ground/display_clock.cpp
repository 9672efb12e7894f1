// The 64-bit millisecond clock that paces both progress displays, and their speed text.
#include "ground/display_clock.h"
#include <windows.h>
#include <cstdio>

// Widens the wrapping 32-bit tick to 64 bits by keeping the last reading here, whose upper half
// counts the wraps; the other functions do plain arithmetic on byte counts.
static uint64_t LastReading;

uint64_t DisplayClockFrom(uint32_t tick) {
  // GetTickCount wraps after 2^32 ms (49.7 days); a smaller reading means it wrapped.
  if (tick < uint32_t(LastReading)) LastReading += uint64_t(1) << 32;
  // The carry has to come first: after a reading of 0xFFFFFFF0, tick 5 gives 0x100000005.
  LastReading = (LastReading & ~uint64_t(0xFFFFFFFFu)) | tick;
  return LastReading;
}

uint64_t DisplayClock() { return DisplayClockFrom(GetTickCount()); }

unsigned ProgressPercent(uint64_t done, uint64_t size) {
  uint64_t divisor = size / 100;
  return unsigned(done / (divisor ? divisor : 1));
}

uint64_t FileSpeedOf(const uint32_t* perSecond, int32_t seconds, uint32_t thisSecond) {
  if (seconds > 10) seconds = 10;
  if (seconds <= 0) return thisSecond;
  uint64_t sum = 0;
  for (int32_t i = 0; i < seconds; ++i) sum += perSecond[i];
  return sum / uint64_t(seconds);
}

const char* ProgressSpeedText(uint64_t done, uint64_t size, uint64_t speed) {
  static char text[128];
  if (speed == 0) speed = 1;
  // The added second rounds up, so the text never reaches 0:00:00 while done equals size; 2,500
  // bytes left at 1,000 per second show 3 seconds.
  uint32_t secondsLeft = uint32_t((size - done) / speed + 1);
  snprintf(text, sizeof text, "%u%%  %llu.%llu KB/sec  %u:%02u:%02u\n", ProgressPercent(done, size),
           (unsigned long long)(speed / 1000), (unsigned long long)((speed / 100) % 10),
           unsigned(secondsLeft / 3600), unsigned((secondsLeft / 60) % 60), unsigned(secondsLeft % 60));
  return text;
}
