// Where an entry lands below the receiver's folder: the landing form (the dropped item's
// whole folder chain below its drive, or the dropped item as the top), each SendList entry's
// landing, and the path the receiver is told for the entry's local paths.
#pragma once
#include <cstddef>
#include <cstdint>

enum LandingFormValue : int { LandingFullPath = 0, LandingItemTop = 1 };

int LandingForm();
void LandingFormSet(int form);

// The entry being taken, with the landing code its SendList entry carries: 0 for an entry
// dropped (or added) as it is, which lands by the form now chosen; otherwise the landing its
// folder handed it when the folder was expanded.
void LandingTake(uint32_t code, const char* localPath);
// The code the children of the folder being taken carry (never 0).
uint32_t LandingChildCode();
// True for a dropped item taken under the item-top form: its top name counts in the transfer.
bool LandingTopCounts();
// The dropped item's top name (its own name, or the new one it was given).
const char* LandingTopName();
// Whether an earlier top of this transfer has that name (see transfer_tops.h).
bool LandingTopTaken(const char* name);
// Counts the entry's top in the transfer, when LandingTopCounts.
void LandingTopRecord();
// The folder being taken goes below a new top name, as do its children; false when no
// more renamed tops fit this transfer.
bool LandingTopRename(const char* name);
// Where the landing begins in a local path of the entry: the backslash its remote path
// begins with (or the path's end, for a path too short).
size_t LandingLocalStart(const char* localPath);
// The path the receiver is told for a local path of the entry (the entry's path, or one of
// the folders on its way, no shorter than the landing's start): led by a backslash.
const char* LandingRemotePath(const char* localPath, char* remote, size_t size);
// The same for another SendList entry, with the landing code it carries; the entry being
// taken keeps its landing.
const char* LandingRemotePathOf(uint32_t code, const char* localPath, char* remote, size_t size);
