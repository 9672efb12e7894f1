// The log window: the whole LogBuffer, which it refreshes only when asked, so that new lines
// do not move the user's reading position.
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/display_batch.h"
#include "ui/log_panes.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/window_helpers.h"


// Creates the log window's pane and buttons and carries out their commands, which reach OnCommand
// by mouse or by keyboard and end in the same Refresh, Erase and Close. The Refresh button starts
// hidden; a line logged while the window shows brings it up, and Refresh or Erase hides it again.
// Lines logged while the window is hidden are in the pane by the time it appears, through the
// catch-up at WM_SHOWWINDOW.
static void CreateControls(HWND w) {
  LogWin.LogPane = CreateTopWindow(WS_EX_CLIENTEDGE, "MyEdit", Log.LogBuffer,
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY,
                                   0, 0, 625, 273, w);
  CatchUpBeforeReads(LogWin.LogPane);
  LogWin.RefreshButton =
      CreateTopWindow(0, "Button", Text("Refresh", "最新の情報に更新"), WS_CHILD, 208, 280, 177, 25, w);
  LogWin.EraseButton = CreateTopWindow(0, "Button", Text("Erase Log", "ログの消去"), WS_CHILD | WS_VISIBLE,
                                       392, 280, 112, 25, w);
  LogWin.CloseButton =
      CreateTopWindow(0, "Button", Text("Close", "閉じる"), WS_CHILD | WS_VISIBLE, 512, 280, 105, 25, w);
}

static void Refresh() {
  SetWindowTextA(LogWin.LogPane, Log.LogBuffer);
  // The pane was set outside the catch-up, so LogMirror's byte counts no longer describe it; the
  // next catch-up that edits the pane sets the whole text instead of changing its ends.
  LogPaneReplaced();
  ShowWindow(LogWin.RefreshButton, SW_HIDE);
}

static void Erase() {
  // A NUL in the first byte empties the log for strlen; the error and warning counts stay.
  Log.LogBuffer[0] = 0;
  SetWindowTextA(LogWin.LogPane, "");
  LogPaneReplaced();
  ShowWindow(LogWin.RefreshButton, SW_HIDE);
}

static void Close(HWND window) { ShowWindow(window, SW_HIDE); }

static void OnClick(HWND window, HWND button) {
  if (button == LogWin.CloseButton) Close(window);
  else if (button == LogWin.RefreshButton) Refresh();
  else if (button == LogWin.EraseButton) Erase();
}

// Refresh is a Tab stop only while it shows: from Close, Tab goes to Refresh if visible and
// otherwise straight to Erase Log.
static HWND RefreshOr(HWND otherwise) {
  return IsWindowVisible(LogWin.RefreshButton) ? LogWin.RefreshButton : otherwise;
}

static void OnAccelerator(HWND window, int command) {
  HWND focus = GetFocus();
  switch (command) {
    case CommandEnter:
      if (focus == LogWin.RefreshButton) Refresh();
      else if (focus == LogWin.EraseButton) Erase();
      else Close(window);
      break;
    case CommandTab:
      if (focus == LogWin.RefreshButton) SetFocus(LogWin.EraseButton);
      else if (focus == LogWin.EraseButton) SetFocus(LogWin.CloseButton);
      else SetFocus(RefreshOr(LogWin.EraseButton));
      break;
    case CommandShiftTab:
      if (focus == LogWin.RefreshButton) SetFocus(LogWin.CloseButton);
      else if (focus == LogWin.CloseButton) SetFocus(LogWin.EraseButton);
      else SetFocus(RefreshOr(LogWin.CloseButton));
      break;
    default:
      break;
  }
}

static void OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // For a button's message the high word is its notification, 0 being a click, and lParam is the
  // button's handle.
  if (HIWORD(wParam) == 0) OnClick(window, reinterpret_cast<HWND>(lParam));
  else if (HIWORD(wParam) == FromAccelerator) OnAccelerator(window, LOWORD(wParam));
}

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(window);
      return 0;
    case WM_SHOWWINDOW:
      // Still hidden: the pane takes the lines logged since the last catch-up before it shows.
      if (wParam) DisplayCatchUp();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_CLOSE:
      // Unlike the Close button, which only hides this window, WM_CLOSE destroys the main window.
      DestroyWindow(App.MainWindow);
      return 0;
    case WM_COMMAND:
      OnCommand(window, wParam, lParam);
      return 0;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(App.WhiteBrush);
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
