// The overall line of a transfer whose totals are known, the same on both sides but for its
// first word: "Sending 117 of 400, 6.1 MB of 18.0 MB, 2.3 MB/s, 4 s left".
#pragma once
#include <cstddef>
#include <cstdint>

enum ProgressSide { ProgressSending, ProgressReceiving };

// Writes the line; returns the bar's per cent (of the bytes, or of the files when the
// transfer holds no bytes). Before the speed is known (0) the line leaves it and the time out.
int ProgressOfAllText(char* line, size_t size, ProgressSide side, uint32_t fileNumber, uint32_t files,
                      uint32_t filesDone, uint64_t done, uint64_t total, uint64_t speed);
