// Amounts and durations as a user reads them: "6.1 MB", "1 min 05 s" (Japanese "1 分 05 秒").
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes in steps of 1,000 (as the speed texts count a kilobyte), one decimal above bytes.
void AmountText(uint64_t bytes, char* text, size_t size);
// "s" for an English count other than one, else nothing: "1 file", "2 files".
const char* PluralEnding(uint64_t count);
// Whole seconds: "4 s", "2 min 05 s", "1 h 03 min".
void DurationText(uint64_t seconds, char* text, size_t size);
