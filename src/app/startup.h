// Start-up, main loop, 50 ms tick and shut-down of the program, and the window helpers
// every window and control is made with.
#pragma once
#include <windows.h>

// Language from the command line (upper-cased and trimmed in place) or the system language.
int ChooseLanguage(char* commandLine, LANGID systemLanguage);
// Cuts a program path at its last backslash (stepping with CharNextExA); false when it has none.
bool CutAtLastBackslash(char* path);

int ScaleForDpi(int length);
HWND CreateTopWindow(DWORD extendedStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int clientWidth, int clientHeight, HWND parent);
void RegisterMainClass(WNDPROC procedure, HICON icon, HBRUSH background, int menuResource,
                       const char* className);
void CleanUp();
// The message box of a start-up failure: no owner, caption "VOK", English in both languages.
void ShowFailure(const char* text);

// Runs start-up steps 1 to 25; returns 0 when the program is ready to run its loop,
// else the exit code of a start-up failure (its message box has been shown).
int StartUp(HINSTANCE instance, const char* commandLine, int showCommand);
// Runs MainLoop, then the shut-down; returns the program's exit code.
int RunAndShutDown();
void MainTimerTick();
