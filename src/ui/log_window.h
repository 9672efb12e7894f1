// The log window ("VOK_EventLog"): the whole LogBuffer with Refresh, Erase Log and Close.
#pragma once
#include <windows.h>

struct LogWindowControls {
  HWND LogPane;
  HWND RefreshButton;
  HWND EraseButton;
  HWND CloseButton;
};
extern LogWindowControls LogWin;

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
