// Received paths: mapping below the receiving folder, refusing paths that would leave it or
// make Windows do something other than create that file, and creating folder chains.
#pragma once

// relativePath points at the path's first backslash; fills Receiver.ReceivePath.
bool ResolveReceivePath(const char* relativePath);
bool MakeFolderPath(const char* path);
// Position of the last backslash (first bytes only, stepping with CharNextExA), or nullptr.
char* FindLastBackslash(char* text);
