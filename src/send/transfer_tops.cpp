// The transfer's top names and renamed tops (see transfer_tops.h). Names are kept as wide
// text, back to back, so that they compare the way the file system compares names.
#include "send/transfer_tops.h"
#include "ground/text_copy.h"
#include <windows.h>

constexpr int TopNamesCapacity = 32768;   // wide characters, each name with its NUL
constexpr int RenamedTopCount = 128;
constexpr int RenamedTopSize = 512;

static WCHAR TopNames[TopNamesCapacity];
static int TopNamesUsed;
static bool TopNamesFull;
static char RenamedTops[RenamedTopCount][RenamedTopSize];
static int RenamedTopsUsed;

void TransferTopsForget() {
  TopNamesUsed = 0;
  TopNamesFull = false;
  RenamedTopsUsed = 0;
}

// The name as wide text; 0 when it cannot be converted or does not fit.
static int WideName(const char* name, WCHAR* wide, int size) {
  return MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, size);
}

void TransferTopAdd(const char* name) {
  if (TopNamesFull) return;
  const int room = TopNamesCapacity - TopNamesUsed;
  const int length = WideName(name, TopNames + TopNamesUsed, room);
  if (length <= 0) {
    TopNamesFull = true;
    return;
  }
  TopNamesUsed += length;
}

bool TransferTopTaken(const char* name) {
  if (TopNamesFull) return true;
  WCHAR wide[RenamedTopSize * 2];
  if (WideName(name, wide, RenamedTopSize * 2) <= 0) return true;
  for (int at = 0; at < TopNamesUsed; at += lstrlenW(TopNames + at) + 1)
    if (CompareStringOrdinal(TopNames + at, -1, wide, -1, TRUE) == CSTR_EQUAL) return true;
  return false;
}

int TransferRenameKeep(const char* name) {
  if (RenamedTopsUsed == RenamedTopCount) return 0;
  CopyText(RenamedTops[RenamedTopsUsed], RenamedTopSize, name);
  return ++RenamedTopsUsed;
}

const char* TransferRenamedTop(int slot) {
  return slot >= 1 && slot <= RenamedTopsUsed ? RenamedTops[slot - 1] : "";
}
