// The dispatcher of received command lines, a table in the protocol's order, and the slices
// in which the lines the CommandLineBuffer assembled are dispatched.
#pragma once
#include "protocol/command_lines.h"
#include <cstdint>

// The CommandChannel's onReceive: takes the bytes and dispatches a slice of complete lines.
void ReceiveCommandBytes(uint32_t count);
// The next slice of the lines that wait: the main loop's between messages, the tick's in any
// modal loop.
void CommandLinesContinue();
// Copies the line into the zero-filled CurrentLine and dispatches it.
void DispatchCommandLine(const char* line);
DispatchOutcome DispatchCommand(const char* line, uint32_t length);
