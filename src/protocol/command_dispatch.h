// Receiving command lines: the CommandLineBuffer, the framing into NUL-terminated lines and
// the dispatcher that routes each line to its handler or reply slot.
#pragma once
#include <cstdint>

constexpr uint32_t MaxCommandLine = 8191;  // bytes before the NUL

void ReceiveCommandBytes(uint32_t count);
// Complete lines left for a later slice (the command socket is not read meanwhile), and the
// next slice of them: the main loop's between messages, the tick's in any modal loop.
bool CommandLinesWaiting();
void CommandLinesContinue();
// Copies the line into the zero-filled CurrentLine and dispatches it.
void DispatchCommandLine(const char* line);

// How a dispatched line leaves the receive loop: a stop error ends this call's dispatching.
enum DispatchOutcome { DispatchGoOn, DispatchStop };
DispatchOutcome DispatchCommand(const char* line, uint32_t length);
// Frees the CommandLineBuffer (when waiting for or making a connection begins).
void CommandLineBufferDiscard();
uint32_t CommandLineBufferLength();
