// The sending line, progress bar and speed text of the main window, as the sender sets them.
#pragma once

void SendDisplayLine(const char* text);
void SendDisplayProgress(int percent);
void SendDisplaySpeed(const char* text);
// Empty line and speed, progress 0.
void SendDisplayClear();
void SendResumeButtonsShow(bool shown);
