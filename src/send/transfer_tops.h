// The transfer's tops: the top names of the dropped items taken since the SendList was last
// empty, and the new names of dropped folders renamed among them. Names compare as Windows
// compares file names: letters of either case are the same.
#pragma once

// A new transfer: the names and the renamed tops are forgotten.
void TransferTopsForget();
void TransferTopAdd(const char* name);
// True when an earlier top has the name, and also once the record is full: a name that can
// no longer be told apart counts as taken, so that a folder is asked about, not merged.
bool TransferTopTaken(const char* name);
// Keeps a new top name for a renamed folder's children: its slot (1 and up), 0 when none is free.
int TransferRenameKeep(const char* name);
// The name kept in a slot; "" for 0 or a slot of a transfer forgotten since.
const char* TransferRenamedTop(int slot);
