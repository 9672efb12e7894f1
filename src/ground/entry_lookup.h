// Looking one file or folder up by its full path, for what FindFirstFileA on that path
// reports of it: attributes, size and the three times.
#pragma once
#include <windows.h>

// True when the entry exists; fills the attributes, times and size of found (its names stay
// empty). A path that ends with a backslash (a drive's root among them) finds nothing, as
// FindFirstFileA finds nothing there; wildcards are not searched for (they name no entry).
bool LookUpEntry(const char* path, WIN32_FIND_DATAA& found);
