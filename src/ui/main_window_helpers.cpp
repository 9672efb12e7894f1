// Small helpers through which the other subsystems write the main window.
#include "ui/main_window.h"
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "ground/text_copy.h"
#include <commctrl.h>
#include <cstring>

void SetStatusLine(const char* text) {
  SetWindowTextA(Main.StatusLine, text);
  RepaintButtonsOver(Main.StatusLine);
  UpdateWindow(App.MainWindow);
}

void SetLinkLine(const char* text) { SetWindowTextA(Main.LinkLine, text); }

void SetSendingLine(const char* text) { PaneTextLater(Main.SendingLine, text); }

void ShowSaveToPane(const char* peerSuffix) {
  char pane[2048] = {};
  CopyText(pane, sizeof App.SaveToFolder, App.SaveToFolder);
  if (App.UsePeerFolder) strncat(pane, peerSuffix, sizeof pane - strlen(pane) - 1);
  SetWindowTextA(Main.SaveToPane, pane);
}

// The nearer of the two ends that keep a length of `size` inside [low, high), the start kept.
static int KeptInside(int start, int size, int low, int high) {
  if (start + size > high) start = high - size;
  return start < low ? low : start;
}

void CentreOverMainWindow(HWND dialog) {
  // The user reads the main window while the dialog waits for an answer.
  DisplayCatchUp();
  RECT main, box;
  GetWindowRect(App.MainWindow, &main);
  GetWindowRect(dialog, &box);
  int width = box.right - box.left, height = box.bottom - box.top;
  int x = (main.left + main.right - width) / 2;
  int y = (main.top + main.bottom - height) / 2;
  // Wholly on the main window's monitor, so that a main window near an edge does not push
  // the window's title bar off the screen.
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoA(MonitorFromWindow(App.MainWindow, MONITOR_DEFAULTTONEAREST), &monitor)) {
    x = KeptInside(x, width, monitor.rcWork.left, monitor.rcWork.right);
    y = KeptInside(y, height, monitor.rcWork.top, monitor.rcWork.bottom);
  }
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void SetConnectionMenusEnabled(bool enabled) {
  HMENU menu = GetMenu(App.MainWindow);
  const UINT commands[] = {40001, 40003, 40006, 40005};
  for (UINT command : commands) EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar(App.MainWindow);
}

static void SetTransferDisplay(HWND lineControl, HWND bar, HWND speedControl, const char* line, int progress,
                               const char* speed) {
  PaneTextLater(lineControl, line);
  PaneProgressLater(bar, progress);
  PaneTextLater(speedControl, speed);
}

void SetSendingDisplay(const char* line, int progress, const char* speed) {
  SetTransferDisplay(Main.SendingLine, Main.SendingProgress, Main.SendingSpeed, line, progress, speed);
}

void SetReceivingDisplay(const char* line, int progress, const char* speed) {
  SetTransferDisplay(Main.ReceivingLine, Main.ReceivingProgress, Main.ReceivingSpeed, line, progress, speed);
}

// The three windows that behave like modal dialogs of the main window.
HWND VisibleDialogOfMainWindow() {
  HWND dialogs[] = {App.RenameBox, App.ConnectDialog, App.SaveToDialog};
  for (HWND dialog : dialogs)
    if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
  return nullptr;
}
