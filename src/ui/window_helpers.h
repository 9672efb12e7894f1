// The helpers every window and control is made with: DPI scaling, window creation with a
// client size, class registration, and the start-up failure message.
#pragma once
#include <windows.h>

int ScaleForDpi(int length);
HWND CreateTopWindow(DWORD extendedStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int clientWidth, int clientHeight, HWND parent);
// A control that takes wide text (its messages are Unicode ones), empty, made as the above.
HWND CreateWideControl(DWORD extendedStyle, const wchar_t* className, DWORD style, int x, int y,
                       int clientWidth, int clientHeight, HWND parent);
void RegisterMainClass(WNDPROC procedure, HICON icon, HBRUSH background, int menuResource,
                       const char* className);
// The message box of a start-up failure: no owner, caption "VOK", English in both languages.
void ShowFailure(const char* text);
// What a window that cannot be made calls before the program exits: start-up's CleanUp.
void WindowFailureCleanUpSet(void (*cleanUp)());
// The failure message, the clean-up registered above, and the exit with code 1.
[[noreturn]] void FailAndExit(const char* text);
