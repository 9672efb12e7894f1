// The receiving side's overall line while files come, and its summary line at the end of a
// transfer: when the sender says it is over (TOTALS END) or when the connection ends.
#pragma once
#include <cstdint>

void ReceiveOverallTick();
void ReceiveOverallTransferEnded();
// fileWasOpen: a file was cut off by the end of the connection; received: the bytes that
// came until then (the open file is closed by now).
void ReceiveOverallConnectionEnded(bool fileWasOpen, uint64_t received);
