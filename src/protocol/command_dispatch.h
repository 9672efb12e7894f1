// Receiving command lines: the CommandLineBuffer, the framing into NUL-terminated lines and
// the dispatcher that routes each line to its handler or reply slot.
#pragma once
#include <cstdint>

constexpr uint32_t MaxCommandLine = 8191;  // bytes before the NUL

void ReceiveCommandBytes(uint32_t count);
void DispatchCommandLine(const char* line);
// Frees the CommandLineBuffer (when waiting for or making a connection begins).
void CommandLineBufferDiscard();
uint32_t CommandLineBufferLength();
