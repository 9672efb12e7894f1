// The number that tells this run's datagrams from every other VOK's (its own broadcasts come
// back to it). Only two runs that drew the same number would miss each other; no secret
// rests on it.
#include "connection/discovery.h"

static uint64_t Drawn = 0;

static uint64_t DrawInstance() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t x = uint64_t(counter.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^
               (uint64_t(now.dwHighDateTime) << 20) ^ now.dwLowDateTime;
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t DiscoveryInstance() {
  if (Drawn == 0) Drawn = DrawInstance();
  return Drawn;
}
