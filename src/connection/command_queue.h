// The outgoing command queue: every command line this side sends, each its text and one
// NUL byte, waiting to be handed to the CommandChannel.
#pragma once
#include <cstdint>

struct CommandQueueRecord {
  char* queuedBytes;
  uint32_t queuedLength;
};
extern CommandQueueRecord CommandQueue;

void CommandQueueAppend(const char* text);
// Hands the whole queue to the CommandChannel's send buffer; 1, or 0 with its lastError set.
int CommandQueueFlush();
// Frees the queue and sets its length to 0.
void CommandQueueDiscard();
// The flush point of MainLoop and MainTimerTick: when the CommandChannel is Connected and the
// queue holds text, flush it and then free it whatever the flush returned.
void CommandQueueHandOver();
