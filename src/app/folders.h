// The program's folder, the host list path and the receiving folder's defaults.
#pragma once
#include <cstddef>

// Appends "\" unless the text already ends with one (an empty text gets one too).
void AppendBackslashIfMissing(char* folder, size_t size);
// ExecutableFolder from the program's path; false when the path holds no backslash.
bool FindExecutableFolder();
void BuildHostListPath();
// The desktop folder, else the current directory, with exactly one trailing backslash.
void ChooseDefaultSaveToFolder();
