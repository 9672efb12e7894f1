// The save-to dialog: the receiving folder and the per-peer folder option. Browse changes
// SaveToFolder at once; Cancel puts back the folder the dialog was opened with.
#include "ui/save_to_dialog.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"
#include "ground/app_state.h"
#include "ground/folders.h"
#include "ground/log.h"
#include "ui/window_helpers.h"
#include "ground/free_space.h"
#include <shlobj.h>
#include <cstring>

static void (*ChoiceReport)();

void SaveToChoiceReportTo(void (*chosen)()) { ChoiceReport = chosen; }

// Lets the user edit App.SaveToFolder and App.UsePeerFolder in a window that is hidden rather than
// destroyed when a choice is made. OpenSaveToDialog saves the folder in App.SaveToCommitted before
// showing the window, Browse may then replace it, and Accept or Cancel settles both values before
// ShowChoiceAndHide writes them to the main window. Clicks and accelerator keys arrive through
// SaveToDialogProc and end in the same handlers.
constexpr DWORD LabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD PushStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;

static void CreateControls(HWND w) {
  SaveTo.HostFolderBox = CreateTopWindow(
      0, "Button",
      Text("Create a new folder using the remote host's name under the above folder.",
           "上の場所にリモートホスト名のフォルダを作り、その中に保存する。"),
      WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 8, 33, 620, 25, w);
  SaveTo.OkButton = CreateTopWindow(0, "Button", "OK", PushStyle, 450, 60, 89, 25, w);
  SaveTo.CancelButton = CreateTopWindow(0, "Button", "Cancel", PushStyle, 548, 60, 89, 25, w);
  SaveTo.BrowseButton = CreateTopWindow(0, "Button", Text("Browse", "参照"), PushStyle, 548, 4, 89, 25, w);
  SaveTo.Label = CreateTopWindow(0, "Static", Text("Save to:", "保存先："), LabelStyle, 8, 8, 65, 20, w);
  SaveTo.FolderPane = CreateTopWindow(0, "Static", App.SaveToFolder, LabelStyle, 80, 8, 468, 20, w);
  SaveTo.DialogFreeSpacePane = CreateTopWindow(0, "Static", "", LabelStyle, 8, 64, 442, 20, w);
  CatchUpBeforeReads(SaveTo.DialogFreeSpacePane);
  // The tick and the flag start out equal; later the flag follows the box only on opening and on
  // OK.
  SendMessageA(SaveTo.HostFolderBox, BM_SETCHECK, BST_CHECKED, 0);
  App.UsePeerFolder = 1;
  UpdateFreeSpace();
}

static bool HostFolderTicked() {
  return SendMessageA(SaveTo.HostFolderBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void OpenSaveToDialog() {
  SetWindowTextA(SaveTo.FolderPane, App.SaveToFolder);
  memcpy(App.SaveToCommitted, App.SaveToFolder, sizeof App.SaveToCommitted);
  UpdateFreeSpace();
  // Holds the tick as it was on opening. A click on the box does not change the flag, so Cancel
  // can restore the tick from it: opened ticked, then cleared, the flag is still 1 and Cancel
  // ticks the box again.
  App.UsePeerFolder = HostFolderTicked();
  CentreOverMainWindow(App.SaveToDialog);
  UpdateWindow(App.SaveToDialog);
  SetFocus(SaveTo.BrowseButton);
}

void SaveToBrowseFinish(bool converted) {
  if (App.SaveToFolder[0] == 0 && !converted) {
    SetFocus(SaveTo.BrowseButton);
    return;
  }
  // An empty folder gets no backslash, which alone would name the root of the current drive. This
  // comes before the pane is written, because Accept reads the folder back from the pane.
  if (App.SaveToFolder[0] != 0) AppendBackslashIfMissing(App.SaveToFolder, sizeof App.SaveToFolder);
  SetWindowTextA(SaveTo.FolderPane, App.SaveToFolder);
  // Only the dialog's line follows the browsed folder; the main window keeps the folder in force.
  App.FreeSpaceDialogOnly = 1;
  UpdateFreeSpace();
  App.FreeSpaceDialogOnly = 0;
  SetFocus(SaveTo.BrowseButton);
}

static void Browse() {
  BROWSEINFOA browse = {};
  // Owned by the dialog, which it disables while open: the dialog's OK cannot be clicked
  // under it, leaving the main window to show a folder that Browse then changes.
  browse.hwndOwner = App.SaveToDialog;
  browse.lpszTitle = Text("Please select a folder to store the received files.", "保存先を選択してください。");
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  // The shell's folder browser needs COM on this thread.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LPITEMIDLIST items = SHBrowseForFolderA(&browse);
  // Only a successful CoInitializeEx is balanced; one that failed because the thread already has
  // another COM mode added no reference.
  if (SUCCEEDED(com)) CoUninitialize();
  if (items == nullptr) {
    SetFocus(SaveTo.BrowseButton);
    return;
  }
  bool converted = SHGetPathFromIDListA(items, App.SaveToFolder) != 0;
  CoTaskMemFree(items);
  if (!converted) {
    // Cleared first, so that a failing GetCurrentDirectoryA leaves an empty folder.
    // SaveToBrowseFinish then returns early with the pane unchanged, and OK takes the earlier
    // folder from there.
    memset(App.SaveToFolder, 0, sizeof App.SaveToFolder);
    GetCurrentDirectoryA(1023, App.SaveToFolder);
  }
  SaveToBrowseFinish(converted);
}

// The caller settles SaveToFolder and UsePeerFolder first, since ShowSaveToPane reads both:
// "C:\in\" with the flag set shows as "C:\in\(RemoteHost)\".
static void ShowChoiceAndHide() {
  UpdateFreeSpace();
  ShowSaveToPane("(RemoteHost)\\");
  ShowWindow(App.SaveToDialog, SW_HIDE);
}

static void Accept() {
  GetWindowTextA(SaveTo.FolderPane, App.SaveToFolder, sizeof App.SaveToFolder);
  App.UsePeerFolder = HostFolderTicked();
  ShowChoiceAndHide();
  if (ChoiceReport) ChoiceReport();
}

// FolderPane may still show the browsed folder afterwards; OpenSaveToDialog rewrites it before the
// dialog is seen again.
static void Cancel() {
  SendMessageA(SaveTo.HostFolderBox, BM_SETCHECK, App.UsePeerFolder ? BST_CHECKED : BST_UNCHECKED, 0);
  memcpy(App.SaveToFolder, App.SaveToCommitted, sizeof App.SaveToFolder);
  ShowChoiceAndHide();
}

// The check box needs no branch, because BS_AUTOCHECKBOX toggles it by itself.
static void OnClick(HWND control) {
  if (control == nullptr) return;
  if (control == SaveTo.OkButton) Accept();
  else if (control == SaveTo.CancelButton) Cancel();
  else if (control == SaveTo.BrowseButton) Browse();
}

// Tab and Shift+Tab walk Browse, the check box, OK and Cancel in a ring.
static void MoveFocus(HWND focus, bool forward) {
  HWND ring[] = {SaveTo.BrowseButton, SaveTo.HostFolderBox, SaveTo.OkButton, SaveTo.CancelButton};
  constexpr int size = 4;
  for (int i = 0; i < size; i++) {
    if (ring[i] == focus) {
      // Going back adds size - 1 instead of subtracting 1, so the index never turns negative: from
      // Browse, (0 + 3) % 4 gives 3, Cancel.
      SetFocus(ring[(i + (forward ? 1 : size - 1)) % size]);
      return;
    }
  }
  // Focus outside the ring enters it at the first control going forward, at the last going back.
  SetFocus(forward ? SaveTo.BrowseButton : SaveTo.CancelButton);
}

static void OnAccelerator(int command) {
  HWND focus = GetFocus();
  switch (command) {
    case CommandEnter:
      // Enter presses the focused push button only; on the check box it does nothing.
      if (focus == SaveTo.OkButton || focus == SaveTo.CancelButton || focus == SaveTo.BrowseButton)
        OnClick(focus);
      break;
    case CommandEscape: Cancel(); break;
    case CommandTab: MoveFocus(focus, true); break;
    case CommandShiftTab: MoveFocus(focus, false); break;
    default: break;
  }
}

static void OnCommand(WPARAM wParam, LPARAM lParam) {
  // A high word of 0 is BN_CLICKED, with the button's handle in lParam; other button notifications
  // are ignored.
  if (HIWORD(wParam) == 0) OnClick(reinterpret_cast<HWND>(lParam));
  else if (HIWORD(wParam) == FromAccelerator) OnAccelerator(LOWORD(wParam));
}

LRESULT CALLBACK SaveToDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(App.MainWindow);
      return 0;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
