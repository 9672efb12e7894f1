// A small file's bytes read whole into the DataChannel's send buffer, to follow its CREATE at
// once (PIPELINE).
#pragma once
#include <cstdint>

// Room for the whole of a file of that size, one whose bytes follow its CREATE, in the
// DataChannel's empty send buffer.
bool SendBufferTakesWholeFile(uint64_t size);
// The whole of such a file read into that buffer at once.
struct SenderStateRecord;
bool ReadWholeSmallFile(SenderStateRecord& file);
