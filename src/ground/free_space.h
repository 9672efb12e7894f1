// The free space of the receiving folder's volume, App.FreeSpace, which the receiving side
// compares incoming file sizes against, and the text of the free-space line.
#pragma once
#include <cstdint>

// The free-space line: "Free Space:  n Byte (m MB)", or the Unknown text when not known.
const char* FreeSpaceText(bool known, uint64_t freeBytes);
// Reads the free space of SaveToFolder's volume into App.FreeSpace (0 when not known).
bool FreeSpaceRead();
