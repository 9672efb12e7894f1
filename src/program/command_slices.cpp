// Received command lines are dispatched in slices of bounded time: as soon as their NUL has
// arrived, and those that do not fit wait for the main loop (or the tick in a modal loop).
#include "program/command_dispatch.h"
#include "net/socket_endpoint.h"
#include <windows.h>

// Long enough for the lines of any honest exchange at once, short enough that the window
// answers between two slices within a few milliseconds.
constexpr LONGLONG SliceMicroseconds = 4000;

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
// with complete lines left over.
static void DispatchSlice() {
  static const LONGLONG slice = TicksPerSlice();
  const LONGLONG start = Now();
  bool timeUp = false;
  uint32_t lineLength;
  // The dispatcher copies each line into its own zero-filled CurrentLine.
  while (const char* line = CommandLineTake(lineLength)) {
    // A stop error ends the dispatching; the lines behind it wait for more bytes, as they
    // always have.
    if (DispatchCommand(line, lineLength) == DispatchStop) break;
    if (Now() - start >= slice && CommandLineComplete()) {
      timeUp = true;
      break;
    }
  }
  CommandLinesTakenOut(timeUp);
}

void ReceiveCommandBytes(uint32_t count) {
  if (CommandLineBufferAppend(count)) DispatchSlice();
}

void CommandLinesContinue() {
  if (!CommandLinesWaiting()) return;
  // The connection has ended meanwhile: what waited goes with it.
  if (CommandChannel.state != Connected) {
    CommandLinesForgetWaiting();
    return;
  }
  DispatchSlice();
}
