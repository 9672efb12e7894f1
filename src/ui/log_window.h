// The log window ("VOK_EventLog"): the whole LogBuffer with Refresh, Erase Log and Close.
#pragma once
#include <windows.h>
#include "ui/controls.h"

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
