// Received paths: mapping below the receiving folder, refusing paths that would leave it or
// make Windows do something other than create that file, and creating folder chains.
#pragma once
#include "ground/name_rules.h"
#include "ground/text_scan.h"

// relativePath points at the path's first backslash; fills Receiver.ReceivePath, or leaves it
// empty when the path is refused.
bool ResolveReceivePath(const char* relativePath);
// Creates the folder and every missing folder above it; true only when the folder itself was
// created (false when it existed already or could not be made).
bool MakeFolderPath(const char* path);
