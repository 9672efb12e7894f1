// Background SHA-1 of the sender's local file and of the receiver's partial file, one
// slice of at most 262,144 bytes per pending side per call, run by MainLoop in idle time.
#pragma once
#include <cstdint>

constexpr uint32_t VerifySliceSize = 262144;
void VerifySlice();
