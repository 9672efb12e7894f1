// Buffers passed in order from the thread that fills them to the thread that empties them:
// two counts under a slim reader/writer lock and a condition variable, which Wine keeps in the
// process (futexes), where events and semaphores are a wineserver request each.
#pragma once
#include <windows.h>
#include <cstdint>

struct BufferHandOver {
  SRWLOCK lock;
  CONDITION_VARIABLE changed;
  uint32_t slots;
  uint32_t free;   // buffers the filling thread may fill
  uint32_t ready;  // buffers filled and not yet taken by the emptying thread
  bool stop;
};

// All buffers free and no stop; no thread may wait on it meanwhile.
void HandOverReset(BufferHandOver& handOver, uint32_t slots);
// The filling thread: waits for a free buffer and takes it; false once stopped.
bool HandOverAwaitFree(BufferHandOver& handOver);
void HandOverFilled(BufferHandOver& handOver);
// The emptying thread: takes the next filled buffer, waiting at most milliseconds for it;
// false when none came or once stopped.
bool HandOverAwaitFilled(BufferHandOver& handOver, DWORD milliseconds);
void HandOverEmptied(BufferHandOver& handOver);
// Waits until every buffer filled has been emptied.
void HandOverAwaitAllFree(BufferHandOver& handOver);
// Wakes both threads for good: every wait returns false until the next reset.
void HandOverStop(BufferHandOver& handOver);
