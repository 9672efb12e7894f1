// The CommandLineBuffer: received command bytes gathered and cut into NUL-terminated lines,
// and the lines that wait for a later slice while the command socket is not read.
#pragma once
#include <cstdint>

constexpr uint32_t MaxCommandLine = 8191;  // bytes before the NUL

// How a dispatched line leaves the receive loop: a stop error ends this call's dispatching.
enum DispatchOutcome { DispatchGoOn, DispatchStop };

// Takes count bytes of the CommandChannel's receive buffer into the CommandLineBuffer; false
// when there is nothing to dispatch (a wrong state, a refused line, no memory).
bool CommandLineBufferAppend(uint32_t count);
// The next complete line behind the read position, in the buffer until the slice ends
// (CommandLinesTakenOut); nullptr when none is complete (a line that has shown itself too
// long is refused and ends the connection).
const char* CommandLineTake(uint32_t& length);
// Whether a complete line lies behind the read position.
bool CommandLineComplete();
// Moves what was not taken to the front; with complete lines left, they wait for a later
// slice and the command socket is not read meanwhile.
void CommandLinesTakenOut(bool linesLeft);
// Complete lines left for a later slice (the command socket is not read meanwhile).
bool CommandLinesWaiting();
// The connection has ended while lines waited: they go with it.
void CommandLinesForgetWaiting();
// Frees the CommandLineBuffer (when waiting for or making a connection begins).
void CommandLineBufferDiscard();
uint32_t CommandLineBufferLength();
// The bytes behind the line just taken leave the buffer: the peer switched to records after
// that line, so they come back only once opened. *length is how many.
const char* CommandLinesTakeRest(uint32_t& length);
