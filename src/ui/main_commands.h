// The main window's handlers: creation of its controls, its commands and dropped files.
#pragma once
#include <windows.h>
#include <shellapi.h>

// Menu and accelerator command numbers (resource 101/103 and table 104).
enum MainCommand : int {
  CommandSaveTo = 40001,
  CommandQuit = 40002,
  CommandConnect = 40003,
  CommandLogWindow = 40004,
  CommandAbout = 40005,
  CommandWait = 40006,
  CommandEnter = 40007,
  CommandEscape = 40008,
  CommandTab = 40009,
  CommandShiftTab = 40010,
  CommandClearSendList = 40011,
};

// The notification code of a command that came from an accelerator key.
constexpr WORD FromAccelerator = 1;

void MainWindowCreateControls(HWND window);
void MainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
// Adds every dropped path that begins with a drive letter to the SendList.
void MainWindowDropFiles(HDROP drop);
// The first visible of the rename box, the connect dialog and the save-to dialog, or nullptr.
HWND VisibleDialogOfMainWindow();
