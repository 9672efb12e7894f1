// The outgoing command queue: lines appended from anywhere, handed to the CommandChannel's
// send buffer in one copy once it is connected.
#include <cstdlib>
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/endpoint_records.h"
#include "net/socket_endpoint.h"
#include "ui/counters.h"

// Gathers lines in one growing heap block and copies them as a whole to the end of the channel's
// send buffer. Appending sends nothing; the hand-over flushes and then frees the block, so lines
// queued before the channel is Connected wait here in order.
CommandQueueRecord CommandQueue;
static CommandQueueClearWatch ClearWatch;

void CommandQueueWatchClear(const CommandQueueClearWatch& watch) { ClearWatch = watch; }

void CommandQueueAppend(const char* text) {
  // Counts the closing NUL too: "AB" and then "C" leave 3 + 2 = 5 bytes queued.
  uint32_t n = static_cast<uint32_t>(strlen(text)) + 1;
  uint32_t held = CommandQueue.queuedLength;
  // A sum past UINT32_MAX would wrap to a small block that the memcpy overruns, so it counts as
  // out of memory.
  char* grown = held > UINT32_MAX - n ? nullptr
                                      : static_cast<char*>(realloc(CommandQueue.queuedBytes, held + n));
  // A failed realloc leaves the old block allocated; the discard frees it, losing the lines
  // already queued.
  if (!grown) {
    CommandQueueDiscard();
    AppendLog(Text("Error: Out of memory.", "エラー：メモリが足りません。"));
    CountError();
    App.IdleRequested = 1;
    return;
  }
  memcpy(grown + held, text, n);
  CommandQueue.queuedBytes = grown;
  CommandQueue.queuedLength = held + n;
}

int CommandQueueFlush() {
  if (CommandChannel.state != Connected) {
    CommandChannel.lastError = ErrorWrongState;
    return 0;
  }
  // Added in 64 bits, so the sum cannot wrap below the limit.
  if (uint64_t{CommandChannel.sendLength} + CommandQueue.queuedLength > CommandSendLimit) {
    CommandChannel.lastError = WSAENOBUFS;
    return 0;
  }
  if (!EndpointReserveSend(CommandChannel, CommandQueue.queuedLength)) return 0;
  memcpy(CommandChannel.sendBuffer + CommandChannel.sendLength, CommandQueue.queuedBytes,
         CommandQueue.queuedLength);
  if (!EndpointSeals(CommandChannel) && ClearWatch.noteSent)
    ClearWatch.noteSent(CommandQueue.queuedBytes, CommandQueue.queuedLength);
  // The queue stays as it was: flushing again without a discard would send the same lines twice.
  CommandChannel.sendLength += CommandQueue.queuedLength;
  EndpointSendSoon(CommandChannel);
  return 1;
}

void CommandQueueDiscard() {
  free(CommandQueue.queuedBytes);
  CommandQueue.queuedBytes = nullptr;
  CommandQueue.queuedLength = 0;
}

void CommandQueueHandOver() {
  // Between its SHARE and the keys, the waiting side of a trusted link keeps its lines.
  if (CommandChannel.state != Connected || CommandQueue.queuedLength == 0 ||
      (ClearWatch.holdsOutput && ClearWatch.holdsOutput()))
    return;
  if (!CommandQueueFlush()) EndpointFail(CommandChannel, CommandChannel.lastError);
  CommandQueueDiscard();
}
