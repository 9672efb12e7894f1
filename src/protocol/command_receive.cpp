// The CommandLineBuffer: received command bytes are gathered here and cut into NUL-terminated
// lines, dispatched as soon as their NUL has arrived, in slices of bounded time.
#include <cstdlib>
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "protocol/command_dispatch.h"
#include "ui/counters.h"

static char* LineBuffer;
static uint32_t LineLength;
// Set once a line has shown itself too long; further bytes are dropped until the buffer is
// discarded, so a peer that never sends a NUL cannot make it grow without end.
static bool LineRefused;
// Complete lines wait for the next slice. One read brings up to 163,840 bytes of lines, and a
// line can cost a millisecond (a DIR reads its folder): dispatched at once, a peer's flood of
// them would keep the window from its messages for seconds. Meanwhile the command socket is
// not read, so TCP holds the peer back and the buffer stays within one read.
static bool LinesWaiting;

// Long enough for the lines of any honest exchange at once, short enough that the window
// answers between two slices within a few milliseconds.
constexpr LONGLONG SliceMicroseconds = 4000;

void CommandLineBufferDiscard() {
  free(LineBuffer);
  LineBuffer = nullptr;
  LineLength = 0;
  LineRefused = false;
  LinesWaiting = false;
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

static LONGLONG TicksPerSlice() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart * SliceMicroseconds / 1000000;
}

static LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Dispatches complete lines until none is left, a stop error, or the slice's time is up
// with complete lines left over. Lines are taken from a read position and what is left is
// moved to the front once, at the end: moved behind every line, a read of short lines cost
// time in the square of its length.
static void DispatchSlice() {
  static const LONGLONG slice = TicksPerSlice();
  const LONGLONG start = Now();
  uint32_t taken = 0;
  bool timeUp = false;
  for (;;) {
    const char* next = LineBuffer + taken;
    uint32_t left = LineLength - taken;
    const char* nul = static_cast<const char*>(memchr(next, 0, left));
    if (!nul) {
      if (left > MaxCommandLine) RefuseLine();
      break;
    }
    uint32_t lineLength = static_cast<uint32_t>(nul - next);
    if (lineLength > MaxCommandLine) {
      RefuseLine();
      break;
    }
    char line[MaxCommandLine + 1];
    memcpy(line, next, lineLength + 1);
    taken += lineLength + 1;
    // A stop error ends the dispatching; the lines behind it wait for more bytes, as they
    // always have.
    if (DispatchCommand(line, lineLength) == DispatchStop) break;
    if (Now() - start >= slice && memchr(LineBuffer + taken, 0, LineLength - taken) != nullptr) {
      timeUp = true;
      break;
    }
  }
  LineLength -= taken;
  memmove(LineBuffer, LineBuffer + taken, LineLength);
  LinesWaiting = timeUp;
  if (timeUp)
    EndpointHoldReading(CommandChannel);
  else
    EndpointResumeReading(CommandChannel);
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
  DispatchSlice();
}

bool CommandLinesWaiting() { return LinesWaiting; }

void CommandLinesContinue() {
  if (!LinesWaiting) return;
  // The connection has ended meanwhile: what waited goes with it.
  if (CommandChannel.state != Connected) {
    LinesWaiting = false;
    return;
  }
  DispatchSlice();
}
