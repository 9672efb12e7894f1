// The free space of the receiving folder's volume, App.FreeSpace, which the receiving side
// compares incoming file sizes against, and the text of the free-space line.
#pragma once
#include <cstdint>

// The free-space line: "Free Space:  n Byte (m MB)", or the Unknown text when not known.
const char* FreeSpaceText(bool known, uint64_t freeBytes);
// Reads the free space of SaveToFolder's volume into App.FreeSpace (0 when not known).
bool FreeSpaceRead();
// Whether the last reading, taken less than a second ago, still leaves room for a file of
// that size besides the files counted since (each rounded up to whole 4 KiB blocks): the
// reading costs three wineserver requests under Wine, which a folder of small files paid
// for every file. False tells nothing: the free space must be read.
bool FreeSpaceRecentlyHolds(uint64_t size);
// A file of that size is being received: counted against the last reading.
void FreeSpaceTake(uint64_t size);
