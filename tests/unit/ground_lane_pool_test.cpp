// The lane pool: every job runs each lane exactly once, each on its own thread, and the run
// returns only when all lanes are done; a pool ends and starts again.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <set>
#include "ground/lane_pool.h"

namespace {

struct Tally {
  std::atomic<int> runs[LanePoolHelpersMost + 1];
  DWORD threads[LanePoolHelpersMost + 1];
};

void CountLane(void* context, int lane) {
  Tally& tally = *static_cast<Tally*>(context);
  if (lane != 0) Sleep(lane == 1 ? 1 : 0);   // a helper late: the run still waits for it
  tally.threads[lane] = GetCurrentThreadId();
  tally.runs[lane].fetch_add(1);
}

TEST(LanePool, EachJobRunsEveryLaneOnceOnItsOwnThreadAndWaitsForAll) {
  for (int helpers : {0, 1, LanePoolHelpersMost}) {
    SCOPED_TRACE(helpers);
    static LanePool pool;
    LanePoolStart(pool, helpers);
    ASSERT_EQ(LanePoolLanes(pool), helpers + 1);
    for (int job = 0; job < 200; ++job) {
      Tally tally = {};
      LanePoolRun(&pool, CountLane, &tally);
      std::set<DWORD> distinct;
      for (int lane = 0; lane < LanePoolLanes(pool); ++lane) {
        ASSERT_EQ(tally.runs[lane].load(), 1) << "job " << job << " lane " << lane;
        distinct.insert(tally.threads[lane]);
      }
      ASSERT_EQ(tally.threads[0], GetCurrentThreadId());
      ASSERT_EQ(int(distinct.size()), helpers + 1);
    }
    LanePoolEnd(pool);
    EXPECT_EQ(LanePoolLanes(pool), 1);
  }
}

}  // namespace
