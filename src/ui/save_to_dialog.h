// The save-to dialog ("VOK_SaveTo"): the receiving folder and the per-peer folder option.
#pragma once
#include <windows.h>

struct SaveToControls {
  HWND HostFolderBox;
  HWND OkButton;
  HWND CancelButton;
  HWND BrowseButton;
  HWND Label;
  HWND FolderPane;
  HWND DialogFreeSpacePane;
};
extern SaveToControls SaveTo;

LRESULT CALLBACK SaveToDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The main window's command 40001: fills and shows the dialog.
void OpenSaveToDialog();
// Browse's steps after the folder browser put its choice into SaveToFolder (converted false:
// the current directory stands in for a folder without a file-system path).
void SaveToBrowseFinish(bool converted);
