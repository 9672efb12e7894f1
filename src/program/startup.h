// Start-up, main loop, 50 ms tick and shut-down of the program.
#pragma once
#include <windows.h>

// Language from the command line (upper-cased and trimmed in place) or the system language.
int ChooseLanguage(char* commandLine, LANGID systemLanguage);
void CleanUp();

// Runs start-up steps 1 to 25; returns 0 when the program is ready to run its loop,
// else the exit code of a start-up failure (its message box has been shown).
int StartUp(HINSTANCE instance, const char* commandLine, int showCommand);
// Runs MainLoop, then the shut-down; returns the program's exit code.
int RunAndShutDown();
void MainTimerTick();
