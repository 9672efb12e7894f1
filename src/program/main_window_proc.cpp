// The main window's procedure (the program's top: its tick and commands): each message goes to a
// small handler.
#include "ui/main_window.h"
#include "program/main_commands.h"
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "program/startup.h"

static void OnActivate(WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) return;
  if (HWND dialog = VisibleDialogOfMainWindow()) SetActiveWindow(dialog);
}

static void OnPaint(HWND window) {
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
}

// The log pane stays white and opaque; every other static text sits on the yellow background.
static LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
  if (reinterpret_cast<HWND>(lParam) == Main.LatestLogPane) return reinterpret_cast<LRESULT>(App.WhiteBrush);
  SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
  return reinterpret_cast<LRESULT>(App.BackgroundBrush);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      MainWindowCreateControls(window);
      return 0;
    case WM_DESTROY:
      DisplayCatchUp();
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      OnActivate(wParam);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_COMMAND:
      MainWindowCommand(window, wParam, lParam);
      return 0;
    case WM_TIMER:
      MainTimerTick();
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(wParam, lParam);
    case WM_DROPFILES:
      MainWindowDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
