// The connect dialog ("VOK_Connect"): its controls, its keys and buttons, and its opening;
// below them the list of the VOKs found on the network, kept fresh by the dialog's timer.
#include "ground/app_state.h"
#include "connection/discovery.h"
#include "ui/window_helpers.h"
#include "connection/connection.h"
#include "connection/host_list.h"
#include "net/socket_endpoint.h"
#include "ui/main_window.h"
#include <cstring>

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
constexpr UINT_PTR DiscoveryTimer = 1;

// The address of each line as it was shown: the list may change between a refill and a click.
static char ShownAddress[DiscoveryFoundLimit][64];

static void ListingStart();

void OpenConnectDialog() {
  if (App.IdleRequested) return;
  HostListLoad();
  EndpointReset(CommandChannel);
  EndpointReset(DataChannel);
  SetConnectionMenusEnabled(false);
  SetStatusLine(Text("Please input remote host's address and push 'Connect' button.",
                     "接続先を入力後、「接続」ボタンを押してください。"));
  CentreOverMainWindow(App.ConnectDialog);
  ShowWindow(App.ConnectDialog, SW_SHOW);
  ListingStart();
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
  ConnectControls.FoundList =
      CreateTopWindow(WS_EX_CLIENTEDGE, "ListBox", "",
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 72, 521, 100, window);
  return 0;
}

// Refilled only when the list changed, keeping the line the user chose.
static void ShowFound() {
  if (!DiscoveryFoundChangedTake()) return;
  HWND list = ConnectControls.FoundList;
  char chosen[64] = {};
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected >= 0 && selected < DiscoveryFoundLimit) std::memcpy(chosen, ShownAddress[selected], sizeof chosen);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < DiscoveryFoundCount(); ++i) {
    const DiscoveryFound& found = DiscoveryFoundAt(i);
    char line[400];
    DiscoveryFoundLine(found, line, sizeof line);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    std::memcpy(ShownAddress[i], found.address, sizeof ShownAddress[i]);
    if (chosen[0] != 0 && std::strcmp(chosen, found.address) == 0) SendMessageA(list, LB_SETCURSEL, i, 0);
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

static void ListingStart() {
  SendMessageA(ConnectControls.FoundList, LB_RESETCONTENT, 0, 0);
  DiscoveryListingStart();
  SetTimer(App.ConnectDialog, DiscoveryTimer, DiscoveryTickMilliseconds, nullptr);
}

static void ListingStop() {
  KillTimer(App.ConnectDialog, DiscoveryTimer);
  DiscoveryListingStop();
}

// Every way of hiding the dialog (Connect, Cancel, the return to idle) ends the listing here.
static void OnTimer() {
  if (!IsWindowVisible(App.ConnectDialog)) {
    ListingStop();
    return;
  }
  DiscoveryListingTick(GetTickCount());
  ShowFound();
}

// A chosen line fills the host entry as typing its address would; a double click connects.
static void OnFoundListNotify(WORD notification) {
  if (notification != LBN_SELCHANGE && notification != LBN_DBLCLK) return;
  const LRESULT selected = SendMessageA(ConnectControls.FoundList, LB_GETCURSEL, 0, 0);
  if (selected < 0 || selected >= DiscoveryFoundLimit) return;
  SetWindowTextA(ConnectControls.HostEntry, ShownAddress[selected]);
  if (notification == LBN_DBLCLK) ConnectToHost();
}

// The ring of Tab stops: the entry and the buttons as they always were, then the list of VOKs
// found, where the arrow keys choose a line as a click would.
static void OnTab(bool backwards) {
  const HWND ring[] = {ConnectControls.HostEntry, ConnectControls.ConnectButton, ConnectControls.CancelButton,
                       ConnectControls.FoundList};
  constexpr int count = sizeof ring / sizeof ring[0];
  HWND focus = GetFocus();
  // The entry's focus is on the edit box inside the combo box.
  if (focus != nullptr && GetParent(focus) == ConnectControls.HostEntry) focus = ConnectControls.HostEntry;
  int at = 0;
  while (at < count && ring[at] != focus) ++at;
  if (at == count) at = 0;
  SetFocus(ring[(at + (backwards ? count - 1 : 1)) % count]);
}

static LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control) {
    if (control == ConnectControls.FoundList) {
      OnFoundListNotify(HIWORD(wParam));
      return 0;
    }
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    if (control == ConnectControls.ConnectButton) ConnectToHost();
    else if (control == ConnectControls.CancelButton) CancelConnectDialog();
    return 0;
  }
  switch (LOWORD(wParam)) {
    case EnterCommand:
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
    case WM_SHOWWINDOW:
      if (wParam == 0) ListingStop();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_TIMER:
      OnTimer();
      return 0;
    case WM_CLOSE: DestroyWindow(App.MainWindow); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
