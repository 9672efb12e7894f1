// Received paths: mapping below the receiving folder, refusing paths that would leave it or
// make Windows do something other than create that file, and creating folder chains.
#pragma once
#include "ground/text_scan.h"

// relativePath points at the path's first backslash; fills Receiver.ReceivePath, or leaves it
// empty when the path is refused.
bool ResolveReceivePath(const char* relativePath);
// Creates the folder and every missing folder above it; true only when the folder itself was
// created (false when it existed already or could not be made).
bool MakeFolderPath(const char* path);
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and COM or LPT with a superscript
// 1, 2 or 3, in any case, with or without an extension and blanks before it.
bool IsReservedDeviceName(const char* name, unsigned length);
