// The helpers of a lane pool: each waits for the next round, runs its lane of the job and
// counts itself done.
#include "ground/lane_pool.h"

// Runs one job in several lanes at once. The caller publishes the work under the lock, raises
// round and takes lane 0 itself; each helper sees the new round, runs its own lane outside the
// lock and lowers busy, and the caller returns once busy is 0. A pool must be started before its
// first run and ended after its last has returned.
static DWORD WINAPI HelperMain(void* start) {
  LaneHelper* helper = static_cast<LaneHelper*>(start);
  LanePool& pool = *helper->pool;
  uint32_t seen = 0;
  AcquireSRWLockExclusive(&pool.lock);
  for (;;) {
    while (pool.round == seen && !pool.quit) SleepConditionVariableSRW(&pool.changed, &pool.lock, INFINITE, 0);
    if (pool.quit) break;
    seen = pool.round;
    void (*work)(void*, int) = pool.work;
    void* context = pool.context;
    ReleaseSRWLockExclusive(&pool.lock);
    work(context, helper->lane);
    AcquireSRWLockExclusive(&pool.lock);
    // Idle helpers sleep on the same variable as the caller, so waking only one could miss the
    // caller.
    if (--pool.busy == 0) WakeAllConditionVariable(&pool.changed);
  }
  ReleaseSRWLockExclusive(&pool.lock);
  return 0;
}

void LanePoolStart(LanePool& pool, int helpers) {
  InitializeSRWLock(&pool.lock);
  InitializeConditionVariable(&pool.changed);
  pool.helpers = 0;
  pool.round = 0;
  pool.busy = 0;
  pool.quit = false;
  if (helpers > LanePoolHelpersMost) helpers = LanePoolHelpersMost;
  for (int i = 0; i < helpers; ++i) {
    // The first helper gets lane 1, as lane 0 is the caller's. The thread keeps this address, so
    // the pool must not move.
    pool.helpersOf[i] = {&pool, i + 1};
    pool.threads[i] = CreateThread(nullptr, 0, HelperMain, &pool.helpersOf[i], 0, nullptr);
    if (!pool.threads[i]) break;
    ++pool.helpers;
  }
}

int LanePoolLanes(const LanePool& pool) { return pool.helpers + 1; }

void LanePoolRun(void* opaque, void (*work)(void* context, int lane), void* context) {
  LanePool& pool = *static_cast<LanePool*>(opaque);
  if (pool.helpers == 0) {
    work(context, 0);
    return;
  }
  AcquireSRWLockExclusive(&pool.lock);
  pool.work = work;
  pool.context = context;
  pool.busy = pool.helpers;
  ++pool.round;
  ReleaseSRWLockExclusive(&pool.lock);
  WakeAllConditionVariable(&pool.changed);
  work(context, 0);
  AcquireSRWLockExclusive(&pool.lock);
  while (pool.busy != 0) SleepConditionVariableSRW(&pool.changed, &pool.lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&pool.lock);
}

void LanePoolEnd(LanePool& pool) {
  if (pool.helpers == 0) return;
  AcquireSRWLockExclusive(&pool.lock);
  // Set under the lock, so a helper between its check and its sleep cannot miss the wake.
  pool.quit = true;
  ReleaseSRWLockExclusive(&pool.lock);
  WakeAllConditionVariable(&pool.changed);
  for (int i = 0; i < pool.helpers; ++i) {
    WaitForSingleObject(pool.threads[i], INFINITE);
    CloseHandle(pool.threads[i]);
    pool.threads[i] = nullptr;
  }
  pool.helpers = 0;
}
