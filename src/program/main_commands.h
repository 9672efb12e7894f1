// The main window's procedure and its handlers of commands and dropped files.
#pragma once
#include <windows.h>
#include <shellapi.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void MainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
// Queues the dropped paths on the SendList (ui/send_list_queue.h) and releases the drop.
void MainWindowDropFiles(HDROP drop);
