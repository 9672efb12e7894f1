// The program's folder, the host list path and the receiving folder's defaults.
#pragma once
#include <cstddef>

// Cuts a program path at its last backslash (stepping with CharNextExA); false when it has none.
bool CutAtLastBackslash(char* path);
// Appends "\" unless the text already ends with one (an empty text gets one too).
void AppendBackslashIfMissing(char* folder, size_t size);
// ExecutableFolder from the program's path; false when the path holds no backslash.
bool FindExecutableFolder();
void BuildHostListPath();
// The desktop folder, else the current directory, with exactly one trailing backslash.
void ChooseDefaultSaveToFolder();
