// The free space of the receiving folder's volume and the text of the free-space line.
#include "ground/free_space.h"
#include "ground/app_state.h"
#include "ground/log.h"

// Formats the free-space line and keeps one short-lived reading of the volume, so that a run of
// small files need not query it each time. FreeSpaceRead stores the reading and clears the tally,
// FreeSpaceTake adds to the tally, and FreeSpaceRecentlyHolds answers from both.
const char* FreeSpaceText(bool known, uint64_t freeBytes) {
  if (!known) return Text("Free Space: Unknown", "空き領域： 不明");
  return FormatText("%s  %llu Byte (%llu MB)", Text("Free Space:", "空き領域："),
                    static_cast<unsigned long long>(freeBytes),
                    static_cast<unsigned long long>(freeBytes >> 20));
}

constexpr ULONGLONG RecentReading = 1000;   // milliseconds
constexpr uint64_t BlockSize = 4096;

static ULONGLONG ReadAt;
static uint64_t ReadValue;     // App.FreeSpace as the reading left it
static uint64_t TakenSince;
static bool ReadKnown;

bool FreeSpaceRead() {
  ULARGE_INTEGER available, total, totalFree;
  bool known = GetDiskFreeSpaceExA(App.SaveToFolder, &available, &total, &totalFree) != 0;
  App.FreeSpace = known ? available.QuadPart : 0;
  ReadAt = GetTickCount64();
  ReadValue = App.FreeSpace;
  ReadKnown = known;
  TakenSince = 0;
  return known;
}

static uint64_t InBlocks(uint64_t size) {
  // Rounds up to whole blocks: 1 gives 4096, 4097 gives 8192, 0 stays 0. Sizes too near the top of
  // the range saturate, since the addition would wrap to a small number.
  return size > UINT64_MAX - (BlockSize - 1) ? UINT64_MAX : (size + BlockSize - 1) / BlockSize * BlockSize;
}

bool FreeSpaceRecentlyHolds(uint64_t size) {
  if (!ReadKnown || App.FreeSpace != ReadValue || GetTickCount64() - ReadAt >= RecentReading) return false;
  const uint64_t needed = InBlocks(size);
  // The first test keeps the subtraction from wrapping once the tally exceeds the reading.
  return TakenSince <= ReadValue && needed <= ReadValue - TakenSince;
}

void FreeSpaceTake(uint64_t size) {
  const uint64_t taken = InBlocks(size);
  TakenSince = taken > UINT64_MAX - TakenSince ? UINT64_MAX : TakenSince + taken;
}
