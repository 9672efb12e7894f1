// The sending line, progress bar and speed text of the main window, as the sender sets them.
#pragma once
#include <cstdint>

void SendDisplayLine(const char* text);
void SendDisplayProgress(int percent);
void SendDisplaySpeed(const char* text);
// The file being sent: "<size> Byte: <name>", the progress at percent, no speed yet.
void SendDisplayFile(uint64_t size, const char* name, int percent);
// Empty line and speed, progress 0.
void SendDisplayClear();
void SendResumeButtonsShow(bool shown);
