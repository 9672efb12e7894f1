// The main window ("VOK_Main"): its child controls, its command numbers and the helpers
// through which the subsystems write it (its procedure is the program's, program/main_commands.h).
#pragma once
#include <windows.h>
#include "ui/controls.h"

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
  CommandAddFiles = 40012,
  CommandAddFolder = 40013,
  CommandPasteFiles = 40014,
};

// The notification code of a command that came from an accelerator key.
constexpr WORD FromAccelerator = 1;

void MainWindowCreateControls(HWND window);
// The first visible of the rename box, the connect dialog and the save-to dialog, or nullptr.
HWND VisibleDialogOfMainWindow();
// Sets the status line and repaints the main window.
void SetStatusLine(const char* text);
// Repaints every shown button the line runs under, which the line's new text painted over.
void RepaintButtonsOver(HWND line);
// Sets the link line, the last row of the main window.
void SetLinkLine(const char* text);
// Sets the sending line (batched, see display_batch.h).
void SetSendingLine(const char* text);
// Writes SaveToFolder and, with UsePeerFolder, the given suffix into the SaveToPane.
void ShowSaveToPane(const char* peerSuffix);
// Brings the batched panes up to date, moves the window to the centre of the main window,
// keeping its size and wholly on the main window's monitor, and shows it.
void CentreOverMainWindow(HWND dialog);
// Greys (or enables) menu items 40001, 40003, 40006 and 40005 and redraws the menu bar.
void SetConnectionMenusEnabled(bool enabled);
void SetSendingDisplay(const char* line, int progress, const char* speed);
void SetReceivingDisplay(const char* line, int progress, const char* speed);
