// The save-to dialog ("VOK_SaveTo"): the receiving folder and the per-peer folder option.
#pragma once
#include <windows.h>
#include "ui/controls.h"

LRESULT CALLBACK SaveToDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The main window's command 40001: fills and shows the dialog.
void OpenSaveToDialog();
// Browse's steps after the folder browser put its choice into SaveToFolder (converted false:
// the current directory stands in for a folder without a file-system path).
void SaveToBrowseFinish(bool converted);
// Told after OK, with SaveToFolder as the user chose it (kept for the next runs).
void SaveToChoiceReportTo(void (*chosen)());
