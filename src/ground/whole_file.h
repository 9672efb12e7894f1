// Small files beside the program read whole into a bounded buffer, and written so that a
// crash mid-write leaves the old file as it was: a new file beside it, then a replace.
#pragma once
#include <cstddef>

enum WholeFileOutcome { WholeFileDone, WholeFileMissing, WholeFileUnreadable, WholeFileTooLarge };

// Reads at most `capacity` bytes; a larger file is WholeFileTooLarge and nothing is read.
WholeFileOutcome WholeFileRead(const char* path, void* buffer, size_t capacity, size_t* length);
// Writes `path`.NEW, flushes it, then moves it over `path` (write-through); false, with the old
// file untouched, when any step fails.
bool WholeFileReplace(const char* path, const void* data, size_t length);
