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
// A folder of the running test's own below the temporary folder, named prefix and the test.
std::string ScratchFolder(const char* prefix);
// The whole content of a file ("" when it cannot be read); a file written with exactly the text.
std::string FileContent(const std::string& path);
void FileContentSet(const std::string& path, const std::string& text);
// The SendList's entries, first to last.
std::vector<std::string> SendListEntries();
// A real HDROP as the shell hands it over: DROPFILES followed by NUL-separated paths, ANSI or
// (as Explorer makes it) wide, the wide ones given in UTF-8.
HGLOBAL MakeDrop(const std::vector<std::string>& paths, bool wide = false);
