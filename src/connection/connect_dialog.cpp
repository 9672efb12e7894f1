// The connect dialog ("VOK_Connect"): its controls, its keys and buttons, and its opening.
#include "ground/app_state.h"
#include "ui/window_helpers.h"
#include "connection/connection.h"
#include "connection/host_list.h"
#include "net/socket_endpoint.h"
#include "ui/main_window.h"

// Carries the dialog from its opening to a connection attempt or a cancel. OpenConnectDialog
// prepares the host list and both channels, then shows the window; ConnectDialogProc turns clicks
// and accelerator keys into ConnectToHost or a cancel, which hides the window and sets
// App.IdleRequested. The handles filled on WM_CREATE are also read by the host list and connect
// code, so the window must exist first.
ConnectDialogControls ConnectControls;

constexpr WORD EnterCommand = 40007;
constexpr WORD EscapeCommand = 40008;
constexpr WORD TabCommand = 40009;
constexpr WORD BackTabCommand = 40010;

void OpenConnectDialog() {
  if (App.IdleRequested) return;
  // Entries from earlier openings stay in the combo box; loading skips those it already holds.
  HostListLoad();
  // ConnectToHost gives a channel its host and port only while it is Closed or Bound.
  EndpointReset(CommandChannel);
  EndpointReset(DataChannel);
  SetConnectionMenusEnabled(false);
  SetStatusLine(Text("Please input remote host's address and push 'Connect' button.",
                     "接続先を入力後、「接続」ボタンを押してください。"));
  CentreOverMainWindow(App.ConnectDialog);
  ShowWindow(App.ConnectDialog, SW_SHOW);
  SetFocus(ConnectControls.HostEntry);
}

static void CancelConnectDialog() {
  ShowWindow(App.ConnectDialog, SW_HIDE);
  App.IdleRequested = 1;
}

static LRESULT OnCreate(HWND window) {
  ConnectControls.HostEntry = CreateTopWindow(WS_EX_CLIENTEDGE, "ComboBox", "",
                                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, 0, 8,
                                              521, 106, window);
  SendMessageA(ConnectControls.HostEntry, CB_LIMITTEXT, 1023, 0);
  ConnectControls.ConnectButton = CreateTopWindow(0, "Button", Text("Connect", "接続"),
                                                  WS_CHILD | WS_VISIBLE, 328, 40, 89, 25, window);
  ConnectControls.CancelButton = CreateTopWindow(0, "Button", "Cancel", WS_CHILD | WS_VISIBLE, 424, 40,
                                                 89, 25, window);
  return 0;
}

static void OnTab(bool backwards) {
  HWND focus = GetFocus();
  HWND next;
  // A CBS_DROPDOWN combo box keeps the focus in its inner edit control, whose handle is not
  // HostEntry. The host entry is therefore the fallback case: Tab leads from it to Connect,
  // Shift+Tab to Cancel.
  if (!backwards)
    next = focus == ConnectControls.ConnectButton  ? ConnectControls.CancelButton
           : focus == ConnectControls.CancelButton ? ConnectControls.HostEntry
                                                   : ConnectControls.ConnectButton;
  else
    next = focus == ConnectControls.CancelButton    ? ConnectControls.ConnectButton
           : focus == ConnectControls.ConnectButton ? ConnectControls.HostEntry
                                                    : ConnectControls.CancelButton;
  SetFocus(next);
}

static LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  // Controls send their handle in lParam, accelerators send zero. The combo box's own
  // notifications end here too.
  if (control) {
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    if (control == ConnectControls.ConnectButton) ConnectToHost();
    else if (control == ConnectControls.CancelButton) CancelConnectDialog();
    return 0;
  }
  switch (LOWORD(wParam)) {
    case EnterCommand:
      // Enter connects from the host entry as well; only focus on Cancel changes its meaning.
      if (GetFocus() == ConnectControls.CancelButton) CancelConnectDialog();
      else ConnectToHost();
      break;
    case EscapeCommand: CancelConnectDialog(); break;
    case TabCommand: OnTab(false); break;
    case BackTabCommand: OnTab(true); break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK ConnectDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_CLOSE: DestroyWindow(App.MainWindow); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
