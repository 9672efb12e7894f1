// The CommandLineBuffer: received command bytes are gathered here and cut into NUL-terminated
// lines, which the program dispatches as soon as their NUL has arrived, in slices of bounded
// time (program/command_slices.cpp).
#include <cstdlib>
#include <cstring>
#include "protocol/command_lines.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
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

// The read position: the lines before it were taken during this slice.
static uint32_t Taken;

void CommandLineBufferDiscard() {
  free(LineBuffer);
  LineBuffer = nullptr;
  LineLength = 0;
  LineRefused = false;
  LinesWaiting = false;
  Taken = 0;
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

const char* CommandLineTake(uint32_t& length) {
  const char* next = LineBuffer + Taken;
  uint32_t left = LineLength - Taken;
  const char* nul = static_cast<const char*>(memchr(next, 0, left));
  if (!nul) {
    if (left > MaxCommandLine) RefuseLine();
    return nullptr;
  }
  length = static_cast<uint32_t>(nul - next);
  if (length > MaxCommandLine) {
    RefuseLine();
    return nullptr;
  }
  Taken += length + 1;
  return next;
}

bool CommandLineComplete() { return memchr(LineBuffer + Taken, 0, LineLength - Taken) != nullptr; }

// Lines are taken from a read position and what is left is moved to the front once, at the
// end of a slice: moved behind every line, a read of short lines cost time in the square of
// its length.
void CommandLinesTakenOut(bool linesLeft) {
  LineLength -= Taken;
  memmove(LineBuffer, LineBuffer + Taken, LineLength);
  Taken = 0;
  LinesWaiting = linesLeft;
  if (linesLeft)
    EndpointHoldReading(CommandChannel);
  else
    EndpointResumeReading(CommandChannel);
}

bool CommandLineBufferAppend(uint32_t count) {
  if (CommandChannel.state != Connected || count > CommandChannel.receiveLength) {
    CommandChannel.lastError = ErrorWrongState;
    App.IdleRequested = 1;
    return false;
  }
  CommandChannel.lastError = 0;
  if (LineRefused) {
    EndpointConsume(CommandChannel, count);
    App.IdleRequested = 1;
    return false;
  }
  if (!LineBufferGrow(count)) return false;
  memcpy(LineBuffer + LineLength, CommandChannel.receiveBuffer, count);
  LineLength += count;
  EndpointConsume(CommandChannel, count);
  return true;
}

const char* CommandLinesTakeRest(uint32_t& length) {
  length = LineLength - Taken;
  LineLength = Taken;
  return LineBuffer + Taken;
}

bool CommandLinesWaiting() { return LinesWaiting; }

void CommandLinesForgetWaiting() { LinesWaiting = false; }
