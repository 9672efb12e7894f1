// The receiving half of the main window's progress display, one piece at a time, for the
// steps that change only the line, only the bar or only the speed text.
#pragma once

void ShowReceivingLine(const char* text);
void ShowReceivingProgress(unsigned percent);
void ShowReceivingSpeed(const char* text);
// Empty line, bar at 0, empty speed text.
void ClearReceivingDisplay();
