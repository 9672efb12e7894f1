// The receiving side's overall line while files come, and its summary at the end of a
// transfer: when the sender says it is over (TOTALS END) or when the connection ends. The
// summary is logged, and a short form of it stays in the overall line until the next
// transfer begins or a connection ends with none under way.
#pragma once
#include <cstdint>

// Each tick: what the worker wrote is counted, the time that moved noted, and once a
// second the overall line drawn.
void ReceiveOverallTick();
void ReceiveOverallTransferEnded();
// fileWasOpen: a file was cut off by the end of the connection; received: the bytes that
// came until then (the open file is closed by now).
void ReceiveOverallConnectionEnded(bool fileWasOpen, uint64_t received);
// The sender's totals announced files that had not come when the connection ended.
bool ReceiveOverallCutOffNow();
