// Counting what queued entries hold (files, and their bytes, a folder's whole tree included)
// on a thread of its own, so that a tree of any size never holds the window up.
#pragma once
#include <cstdint>

struct EntryCount {
  uint32_t files;
  uint64_t bytes;
  bool counting;   // entries handed over are still being walked
};

// Hands a full path (a file or a folder) over to be counted; false when the counting thread
// could not be started (the path is then not counted).
bool EntryCountingAdd(const char* path);
// What was counted of every path handed over since the last forget.
EntryCount EntryCountingTotals();
// Forgets the counts: paths being walked are dropped, the totals start again from nothing.
void EntryCountingForget();
