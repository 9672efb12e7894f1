// The outgoing command queue: every command line this side sends, each its text and one
// NUL byte, waiting to be handed to the CommandChannel.
#pragma once
#include <cstdint>

// The most bytes the CommandChannel's send buffer may hold. A peer of this program reads every
// line and leaves at most a few unanswered, each under 2.5 KiB, besides what the socket holds
// itself; a peer that stops reading while it keeps asking would otherwise grow the buffer until
// memory runs out.
constexpr uint32_t CommandSendLimit = 1 << 20;

struct CommandQueueRecord {
  char* queuedBytes;
  uint32_t queuedLength;
};
extern CommandQueueRecord CommandQueue;

void CommandQueueAppend(const char* text);
// Hands the whole queue to the CommandChannel's send buffer; 1, or 0 with its lastError set
// (WSAENOBUFS when the buffer would pass CommandSendLimit, 7 when it cannot grow).
int CommandQueueFlush();
// Frees the queue and sets its length to 0.
void CommandQueueDiscard();
// The flush point of MainLoop and MainTimerTick: when the CommandChannel is Connected and the
// queue holds text, flush it and then free it whatever the flush returned. Lines that cannot be
// handed over end the connection (the CommandChannel fails with the flush's code), since the
// peer would wait for replies that never come.
void CommandQueueHandOver();

// The trusted link watches the bytes that go in clear (its transcript) and may hold the lines
// back while it has no keys; registered when a connection begins (a call up the files).
struct CommandQueueClearWatch {
  void (*noteSent)(const char* bytes, uint32_t length);
  bool (*holdsOutput)();
};
void CommandQueueWatchClear(const CommandQueueClearWatch& watch);
