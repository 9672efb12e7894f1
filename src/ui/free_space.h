// The free-space line of the main window and of the save-to dialog, and App.FreeSpace, which
// the receiving side compares incoming file sizes against.
#pragma once
#include <cstdint>

// The free-space line: "Free Space:  n Byte (m MB)", or the Unknown text when not known.
const char* FreeSpaceText(bool known, uint64_t freeBytes);
// Reads the free space of SaveToFolder's volume and writes the free-space panes.
bool UpdateFreeSpace();
// After a received file: the panes' next catch-up reads the free space again. Only the
// panes show it then; a CREATE reads it itself before comparing a size with it.
void UpdateFreeSpaceLater();
// Reads the free space again if UpdateFreeSpaceLater asked for it since the last reading.
void FreeSpaceCatchUp();
