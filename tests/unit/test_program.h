// For window tests: the program started once in-process (every window exists, hidden), and
// small helpers to read and drive its windows.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Runs the program's start-up once with "-ENGLISH" and SW_HIDE, without its main loop.
void StartProgramForTests();
std::string WindowText(HWND window);
// Dispatches every message waiting for this thread.
void PumpMessages();
// Starts the program if needed, stops its 50 ms tick and empties the log, both panes and the
// counters; hides the log window and its Refresh button.
void ResetLogForTests();
// The main window shown alone and in front, its SendList and MessageLine empty.
void ShowMainWindowAlone();
// Every window of the program hidden, the SendList and the MessageLine emptied.
void HideProgramWindows();
// The SendList's entries, first to last.
std::vector<std::string> SendListEntries();
// A real HDROP as the shell hands it over: DROPFILES followed by NUL-separated paths, ANSI or
// (as Explorer makes it) wide, the wide ones given in UTF-8.
HGLOBAL MakeDrop(const std::vector<std::string>& paths, bool wide = false);
