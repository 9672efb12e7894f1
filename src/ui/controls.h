// The handles of the windows' controls, which every view reads: the main window's, the
// save-to dialog's and the log window's.
#pragma once
#include <windows.h>

struct MainWindowControls {
  HWND StatusLine;
  HWND SendingLine;
  HWND SendingProgress;
  HWND SendingSpeed;
  HWND ReceivingLine;
  HWND ReceivingProgress;
  HWND ReceivingSpeed;
  HWND SaveToLabel;
  HWND SaveToPane;
  HWND FreeSpacePane;
  HWND CounterPane;
  HWND SendListBox;
  HWND LatestLogPane;
  HWND MessageLine;
  HWND DisconnectButton;
  HWND ResumeNowButton;
  HWND DontResumeButton;
  HWND Tooltip;
  // Below the message line, created after the others: the whole transfer on each side.
  HWND OverallSendingProgress;
  HWND OverallSendingLine;
  HWND OverallReceivingProgress;
  HWND OverallReceivingLine;
  HWND LinkLine;   // whether the connection is encrypted and the peer trusted
};
extern MainWindowControls Main;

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

struct LogWindowControls {
  HWND LogPane;
  HWND RefreshButton;
  HWND EraseButton;
  HWND CloseButton;
};
extern LogWindowControls LogWin;
