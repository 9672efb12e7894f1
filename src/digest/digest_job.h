// The SHA-1 of the first bytes of an open file, computed off the window thread: one for the
// sender's local file and one for the receiver's partial file, each by two threads of its
// own, a reading one that fills one buffer while a hashing one digests the other. The window
// thread starts a digest, learns of its end by a posted message (or abandons it first), and
// alone touches the state of either side.
#pragma once
#include <windows.h>
#include <cstdint>

enum DigestSide { SenderDigest = 0, ReceiverDigest = 1 };

// Bytes read at once: also the most the hashing thread digests between two looks at a stop.
constexpr uint32_t DigestReadSize = 1048576;

// Called on the window thread when a digest ended by itself, its threads already gone:
// complete false when a read failed or the file ended before length bytes.
using DigestEnded = void (*)(bool complete, const uint8_t digest[20]);

// Starts hashing the next length bytes of file, read from its current position; false when
// the threads or their buffers could not be had (nothing runs then and ended is not called).
// The file must stay open and unmoved until the digest ended or was stopped.
bool DigestStart(DigestSide side, HANDLE file, uint64_t length, DigestEnded ended);
bool DigestRunning(DigestSide side);
// Abandons the digest in progress, if any: returns once its threads have ended, so that its
// file may be closed or moved at once; its end is never reported.
void DigestStop(DigestSide side);
// For tests and benchmarks: waits until each digest in progress ends by itself and reports
// its end at once, as its posted message would.
void DigestsAwait();
