// The command lines the sender queues, in the large-file form for a peer that announced
// LARGEFILE and in the old form otherwise.
#pragma once
#include <windows.h>
#include <cstdint>

void QueueMkdirLine(uint8_t attributes, const char* path);
void QueueDirLine();
void QueueCreateLine();
void QueueResumeLine();
void QueueVerifyLine();
void QueueAbortAtLine(uint64_t offset);
