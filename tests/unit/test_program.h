// For window tests: the program started once in-process (every window exists, hidden), and
// small helpers to read and drive its windows.
#pragma once
#include <windows.h>
#include <string>

// Runs the program's start-up once with "-ENGLISH" and SW_HIDE, without its main loop.
void StartProgramForTests();
std::string WindowText(HWND window);
// Dispatches every message waiting for this thread.
void PumpMessages();
// Starts the program if needed, stops its 50 ms tick and empties the log, both panes and the
// counters; hides the log window and its Refresh button.
void ResetLogForTests();
