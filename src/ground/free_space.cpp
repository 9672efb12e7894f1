// The free space of the receiving folder's volume and the text of the free-space line.
#include "ground/free_space.h"
#include "ground/app_state.h"
#include "ground/log.h"

const char* FreeSpaceText(bool known, uint64_t freeBytes) {
  if (!known) return Text("Free Space: Unknown", "空き領域： 不明");
  return FormatText("%s  %llu Byte (%llu MB)", Text("Free Space:", "空き領域："),
                    static_cast<unsigned long long>(freeBytes),
                    static_cast<unsigned long long>(freeBytes >> 20));
}

bool FreeSpaceRead() {
  ULARGE_INTEGER available, total, totalFree;
  bool known = GetDiskFreeSpaceExA(App.SaveToFolder, &available, &total, &totalFree) != 0;
  App.FreeSpace = known ? available.QuadPart : 0;
  return known;
}
