// The main window's procedure and its handlers of commands and dropped files.
#pragma once
#include <windows.h>
#include <shellapi.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void MainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
// Adds every dropped path that begins with a drive letter to the SendList.
void MainWindowDropFiles(HDROP drop);
