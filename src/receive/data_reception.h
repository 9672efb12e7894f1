// Data reception: writing arriving file bytes, progress, completion, write failures and
// the abort synchronisation; and the display clock and speed text both sides use.
#pragma once
#include <cstdint>

void ReceiveDataBytes(uint32_t count);
void CompleteReception();
void CheckAbortSynchronization();
// The receiving worker's reports, on the window thread.
void ReceiveWorkerProgressed();
void ReceiveWorkerFinished(int outcome, uint32_t error);
// A worker that had ended by itself when the window thread stopped it, which ends the file's
// reception where it stands: what the worker found is reported, nothing more is asked of the
// peer for that file.
void ReceiveWorkerEndedBeforeStop(int outcome);

// 64-bit milliseconds from GetTickCount, carrying across the 2^32 wrap.
uint64_t DisplayClock();
// For tests: the clock as if GetTickCount had returned tick.
uint64_t DisplayClockFrom(uint32_t tick);
// "%u%%  %llu.%llu KB/sec  %u:%02u:%02u\n" for the given figures (speed 0 counts as 1).
const char* ProgressSpeedText(uint64_t done, uint64_t size, uint64_t speed);
// done / (size / 100), the divisor 0 taken as 1: the progress bar position.
unsigned ProgressPercent(uint64_t done, uint64_t size);
