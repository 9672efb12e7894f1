// The command lines the sender queues, in the large-file form for a peer that announced
// LARGEFILE and in the old form otherwise.
#pragma once
#include <windows.h>
#include <cstdint>

void QueueMkdirLine(uint8_t attributes, const char* path);
// folder\name in the peer's form (protocol/wire_names.h), in a buffer valid until the next call.
const char* WireRemotePath(const char* folder, const char* name);
void QueueDirLine();
// DIR for another entry than the current one (asked ahead).
void QueueDirLineFor(const char* remoteFolder, const char* remoteName);
// CREATE, or CREATENEW for a file whose DIR was answered ahead; for the current file, or for
// one sent ahead of it (OVERLAP).
void QueueCreateLine();
struct SenderStateRecord;
void QueueCreateLineOf(const SenderStateRecord& file);
void QueueResumeLine();
void QueueVerifyLine();
void QueueAbortAtLine(uint64_t offset);
