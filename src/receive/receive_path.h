// Received paths: mapping below the receiving folder, refusing paths that would leave it or
// make Windows do something other than create that file, and creating folder chains.
#pragma once
#include "app/text_scan.h"

// relativePath points at the path's first backslash; fills Receiver.ReceivePath.
bool ResolveReceivePath(const char* relativePath);
bool MakeFolderPath(const char* path);
// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any case, with or without an extension.
bool IsReservedDeviceName(const char* name, unsigned length);
