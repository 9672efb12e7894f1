// Buffers passed in order between two threads under a slim lock.
#include "ground/buffer_hand_over.h"

// Moves buffers between two counts: the filling thread takes from free and adds to ready, the
// emptying thread takes from ready and adds to free. A buffer being filled or emptied is in
// neither count. HandOverReset must run before any other call, as it initializes the lock and the
// condition variable.
void HandOverReset(BufferHandOver& handOver, uint32_t slots) {
  InitializeSRWLock(&handOver.lock);
  InitializeConditionVariable(&handOver.changed);
  handOver.slots = slots;
  handOver.free = slots;
  handOver.ready = 0;
  handOver.stop = false;
}

static void Change(BufferHandOver& handOver, uint32_t& count) {
  AcquireSRWLockExclusive(&handOver.lock);
  ++count;
  ReleaseSRWLockExclusive(&handOver.lock);
  // Waits for either count share this condition variable, so waking just one thread could miss the
  // one concerned.
  WakeAllConditionVariable(&handOver.changed);
}

// Takes one of count, waiting for it at most milliseconds (spurious wake-ups are waited
// through only without a limit).
static bool Take(BufferHandOver& handOver, uint32_t& count, DWORD milliseconds) {
  AcquireSRWLockExclusive(&handOver.lock);
  // A limited wait sleeps at most once, so it may return false before its time is up.
  if (count == 0 && !handOver.stop)
    SleepConditionVariableSRW(&handOver.changed, &handOver.lock, milliseconds, 0);
  while (count == 0 && !handOver.stop && milliseconds == INFINITE)
    SleepConditionVariableSRW(&handOver.changed, &handOver.lock, INFINITE, 0);
  // Stop outranks the count: buffers still ready are not handed out.
  const bool taken = count != 0 && !handOver.stop;
  if (taken) --count;
  ReleaseSRWLockExclusive(&handOver.lock);
  return taken;
}

bool HandOverAwaitFree(BufferHandOver& handOver) { return Take(handOver, handOver.free, INFINITE); }

void HandOverFilled(BufferHandOver& handOver) { Change(handOver, handOver.ready); }

bool HandOverAwaitFilled(BufferHandOver& handOver, DWORD milliseconds) {
  return Take(handOver, handOver.ready, milliseconds);
}

void HandOverEmptied(BufferHandOver& handOver) { Change(handOver, handOver.free); }

void HandOverAwaitAllFree(BufferHandOver& handOver) {
  AcquireSRWLockExclusive(&handOver.lock);
  // With 4 slots, one ready and one being emptied leave free at 2, so the wait goes on.
  while (handOver.free != handOver.slots)
    SleepConditionVariableSRW(&handOver.changed, &handOver.lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&handOver.lock);
}

void HandOverStop(BufferHandOver& handOver) {
  AcquireSRWLockExclusive(&handOver.lock);
  handOver.stop = true;
  ReleaseSRWLockExclusive(&handOver.lock);
  WakeAllConditionVariable(&handOver.changed);
}
