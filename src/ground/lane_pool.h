// A small pool of helper threads that a worker keeps for the connection, running the lanes of
// one job at once beside the caller: lane 0 on the calling thread, lane i on helper i. Idle
// helpers sleep on a condition variable (kept in the process under Wine, as BufferHandOver).
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int LanePoolHelpersMost = 3;

struct LanePool;
struct LaneHelper {
  LanePool* pool;
  int lane;
};

struct LanePool {
  SRWLOCK lock;
  CONDITION_VARIABLE changed;
  HANDLE threads[LanePoolHelpersMost];
  LaneHelper helpersOf[LanePoolHelpersMost];
  int helpers;      // started; 0 before the start and after the end
  uint32_t round;   // counts the jobs handed to the helpers
  int busy;         // helpers still at the current job
  void (*work)(void* context, int lane);
  void* context;
  bool quit;
};

// Starts up to `helpers` threads; those that could not be started are simply not there
// (the lanes are fewer), so the pool always runs.
void LanePoolStart(LanePool& pool, int helpers);
// The lanes a job runs in: the helpers and the caller.
int LanePoolLanes(const LanePool& pool);
// Runs work(context, lane) for every lane at once and returns when all are done. `pool` is a
// LanePool (the shape of RecordLanes' runner).
void LanePoolRun(void* pool, void (*work)(void* context, int lane), void* context);
// Ends the helpers and waits for them.
void LanePoolEnd(LanePool& pool);
