// Batched writes of the main window's transfer panes and SendList, and the catch-up that
// brings them, and the log panes, up to date: under Wine every repaint of a visible control
// costs about a millisecond, which a folder of small files paid several times per file.
#include "ui/display_batch.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ground/app_state.h"
#include "ground/free_space.h"
#include "ui/log_panes.h"
#include "ground/log.h"
#include "ground/text_copy.h"
#include <commctrl.h>

constexpr ULONGLONG CatchUpInterval = 250;   // milliseconds: four catch-ups a second at most
constexpr int BatchedPaneCount = 8;

struct BatchedPane {
  HWND control;
  bool textDue;
  bool positionDue;
  int position;
  char text[2048];
};
static BatchedPane Panes[BatchedPaneCount];
static HWND QuietList;          // the SendList while its repainting is off
static ULONGLONG LastCatchUp;
static bool CatchingUp;

static BatchedPane* PaneFor(HWND control) {
  const HWND controls[BatchedPaneCount] = {Main.SendingLine,   Main.SendingProgress,   Main.SendingSpeed,
                                           Main.ReceivingLine, Main.ReceivingProgress, Main.ReceivingSpeed,
                                           Main.FreeSpacePane, SaveTo.DialogFreeSpacePane};
  if (control == nullptr) return nullptr;
  for (int i = 0; i < BatchedPaneCount; ++i) {
    if (controls[i] != control) continue;
    if (Panes[i].control != control) Panes[i] = BatchedPane{control, false, false, 0, {}};
    return &Panes[i];
  }
  return nullptr;
}

void PaneTextLater(HWND control, const char* text) {
  BatchedPane* pane = PaneFor(control);
  if (pane == nullptr) {
    SetWindowTextA(control, text);
    return;
  }
  CopyText(pane->text, sizeof pane->text, text);
  pane->textDue = true;
  DisplayCatchUpWhenDue();
}

bool PaneTextIs(HWND control, const char* text) {
  const BatchedPane* pane = PaneFor(control);
  return pane != nullptr && strcmp(pane->text, text) == 0;
}

void PaneProgressLater(HWND bar, int percent) {
  BatchedPane* pane = PaneFor(bar);
  if (pane == nullptr) {
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    return;
  }
  pane->position = percent;
  pane->positionDue = true;
  DisplayCatchUpWhenDue();
}

void SendListChangesBegin() {
  if (QuietList == Main.SendListBox || Main.SendListBox == nullptr) return;
  SendMessageA(Main.SendListBox, WM_SETREDRAW, FALSE, 0);
  QuietList = Main.SendListBox;
}

static void PanesCatchUp() {
  for (BatchedPane& pane : Panes) {
    if (pane.textDue) {
      pane.textDue = false;
      SetWindowTextA(pane.control, pane.text);
      // The lines run under the buttons at their right end.
      if (pane.control == Main.SendingLine || pane.control == Main.ReceivingLine) RepaintButtonsOver(pane.control);
    }
    if (pane.positionDue) {
      pane.positionDue = false;
      SendMessageA(pane.control, PBM_SETPOS, static_cast<WPARAM>(pane.position), 0);
    }
  }
}

static void SendListCatchUp() {
  if (QuietList == nullptr) return;
  HWND list = QuietList;
  QuietList = nullptr;
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// GetDiskFreeSpaceExA costs about 0.1 ms under Wine, which a folder of small files paid for
// every file on top of the reading its CREATE takes.
static bool FreeSpaceDue;

void UpdateFreeSpaceLater() { FreeSpaceDue = true; }

static void FreeSpaceCatchUp() {
  if (FreeSpaceDue) UpdateFreeSpace();
}

bool UpdateFreeSpace() {
  FreeSpaceDue = false;
  bool known = FreeSpaceRead();
  const char* text = FreeSpaceText(known, App.FreeSpace);
  // Every file received refreshes it; the panes follow at the next catch-up.
  if (Main.FreeSpacePane != nullptr && !App.FreeSpaceDialogOnly) PaneTextLater(Main.FreeSpacePane, text);
  if (SaveTo.DialogFreeSpacePane != nullptr) PaneTextLater(SaveTo.DialogFreeSpacePane, text);
  return known;
}

// The hidden log pane is nobody's to see: it catches up when it is read or its window
// shows, not on the quarter-second round. Each catch-up edited a 64 KiB edit control (about
// 5 ms under Wine, up to 20), a tenth of the time of a folder of small files.
static void CatchUp(bool hiddenLogPaneToo) {
  if (CatchingUp) return;
  CatchingUp = true;
  LastCatchUp = GetTickCount64();
  FreeSpaceCatchUp();
  PanesCatchUp();
  SendListCatchUp();
  LogPanesCatchUp(hiddenLogPaneToo);
  CatchingUp = false;
}

void DisplayCatchUp() { CatchUp(true); }

void DisplayCatchUpWhenDue() {
  if (GetTickCount64() - LastCatchUp >= CatchUpInterval) CatchUp(false);
}

// The controls whose reads catch up first, each with the window procedure it had. A plain
// replacement of the procedure, not SetWindowSubclass: that one looks its chain up in a window
// property at every message, a wineserver request each time under Wine, and the SendList gets
// several messages for every file sent.
struct CatchingControl {
  HWND control;
  WNDPROC previous;
};
constexpr int CatchingControlCount = 16;
static CatchingControl CatchingControls[CatchingControlCount];

static CatchingControl* CatchingControlOf(HWND control) {
  for (CatchingControl& entry : CatchingControls)
    if (entry.control == control) return &entry;
  return nullptr;
}

static LRESULT CALLBACK CatchUpFirst(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CatchingControl* entry = CatchingControlOf(window);
  WNDPROC previous = entry != nullptr ? entry->previous : DefWindowProcW;
  switch (message) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT:
    case EM_GETLINE:
    case EM_GETLINECOUNT:
    case PBM_GETPOS:
      DisplayCatchUp();
      break;
    case WM_NCDESTROY:
      if (entry != nullptr) *entry = CatchingControl{};
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
    default:
      break;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

void CatchUpBeforeReads(HWND control) {
  if (control == nullptr || CatchingControlOf(control) != nullptr) return;
  CatchingControl* free = CatchingControlOf(nullptr);
  if (free == nullptr) return;
  const LONG_PTR previous = GetWindowLongPtrW(control, GWLP_WNDPROC);
  if (previous == 0) return;
  *free = CatchingControl{control, reinterpret_cast<WNDPROC>(previous)};
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CatchUpFirst));
}

// A line logged while the log window shows brings its Refresh button at once; the panes
// follow at the next catch-up that is due.
static void LineLogged(bool whileShown) {
  if (whileShown) ShowWindow(LogWin.RefreshButton, SW_SHOW);
  DisplayCatchUpWhenDue();
}

void DisplayFollowsLog() { LogViewSet(LineLogged); }
