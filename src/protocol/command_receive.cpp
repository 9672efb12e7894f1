// The CommandLineBuffer: received command bytes are gathered here and cut into NUL-terminated
// lines, each dispatched as soon as its NUL has arrived.
#include <cstdlib>
#include <cstring>
#include "app/app_state.h"
#include "app/log.h"
#include "net/socket_endpoint.h"
#include "protocol/command_dispatch.h"

static char* LineBuffer;
static uint32_t LineLength;
// Set once a line has shown itself too long; further bytes are dropped until the buffer is
// discarded, so a peer that never sends a NUL cannot make it grow without end.
static bool LineRefused;

void CommandLineBufferDiscard() {
  free(LineBuffer);
  LineBuffer = nullptr;
  LineLength = 0;
  LineRefused = false;
}

uint32_t CommandLineBufferLength() { return LineLength; }

static bool LineBufferGrow(uint32_t count) {
  char* grown = LineLength > UINT32_MAX - count
                    ? nullptr
                    : static_cast<char*>(realloc(LineBuffer, LineLength + count ? LineLength + count : 1));
  if (!grown) {
    free(LineBuffer);
    LineBuffer = nullptr;
    LineLength = 0;
    AppendLog(Text("Error: Out of memory.", "エラー：メモリが足りません。"));
    CountError();
    App.IdleRequested = 1;
    return false;
  }
  LineBuffer = grown;
  return true;
}

static void RefuseLine() {
  LineRefused = true;
  App.IdleRequested = 1;
}

void ReceiveCommandBytes(uint32_t count) {
  if (CommandChannel.state != Connected || count > CommandChannel.receiveLength) {
    CommandChannel.lastError = ErrorWrongState;
    App.IdleRequested = 1;
    return;
  }
  CommandChannel.lastError = 0;
  if (LineRefused) {
    EndpointConsume(CommandChannel, count);
    App.IdleRequested = 1;
    return;
  }
  if (!LineBufferGrow(count)) return;
  memcpy(LineBuffer + LineLength, CommandChannel.receiveBuffer, count);
  LineLength += count;
  EndpointConsume(CommandChannel, count);
  for (;;) {
    char* nul = static_cast<char*>(memchr(LineBuffer, 0, LineLength));
    if (!nul) {
      if (LineLength > MaxCommandLine) RefuseLine();
      return;
    }
    uint32_t lineLength = static_cast<uint32_t>(nul - LineBuffer);
    if (lineLength > MaxCommandLine) {
      RefuseLine();
      return;
    }
    char line[MaxCommandLine + 1];
    memcpy(line, LineBuffer, lineLength + 1);
    LineLength -= lineLength + 1;
    memmove(LineBuffer, nul + 1, LineLength);
    if (DispatchCommand(line, lineLength) == DispatchStop) return;
  }
}
