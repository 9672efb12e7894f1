// The sending side's overall line while a transfer runs, and its summary line at the end
// (with the taskbar button's progress and flash).
#pragma once
#include <cstddef>
#include <cstdint>

// The tick's look at the whole transfer: the overall line once a second, and once the list
// is empty and the sender idle, the summary.
void SendOverallTick();
// The connection ended: a transfer under way is summed up as cut off, and what is still
// queued is counted again for the next connection.
// sentOfFileCutOff: what had left of the file under way, taken before the channels went.
// At the user's Disconnect: a transfer that is over ends now, TOTALS END included.
void SendOverallEndBeforeDisconnect();
void SendOverallConnectionEnded(uint64_t sentOfFileCutOff);
// One line: files and bytes sent, the time, the mean speed, how many were skipped, renamed,
// resumed and failed; cut off, also what is still queued for the next connection. A main
// window that is not in front flashes its taskbar button once.
void LogSendSummary(bool cutOff, uint64_t sentOfFileCutOff);
// Appends at length what is still queued for the next connection ("Nothing is queued." for 0).
void AppendQueuedSentence(char* line, size_t size, size_t& length, int queued);
