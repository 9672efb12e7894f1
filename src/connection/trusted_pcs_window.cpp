// The trusted PCs window ("VOK_TrustedPCs"): one line per PC paired with (its name, the
// address it was last seen at and the code both users accepted) and Forget, which removes the
// chosen pairing from the trust file; the next connection of that PC is asked about again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "connection/pairing_window.h"
#include "crypto/trust_file.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/main_window.h"
#include "ui/window_helpers.h"

TrustedPcsControls TrustedPcs;

constexpr WORD EscapeCommand = 40008;
constexpr WORD TabCommand = 40009;
constexpr WORD BackTabCommand = 40010;

static TrustList Shown;

static LRESULT OnCreate(HWND window) {
  TrustedPcs.List = CreateTopWindow(WS_EX_CLIENTEDGE, "ListBox", "",
                                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                                    8, 8, 560, 140, window);
  TrustedPcs.ForgetButton = CreateTopWindow(0, "Button", Text("Forget", "信頼をやめる"),
                                            WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 360, 156, 100, 25, window);
  TrustedPcs.CloseButton = CreateTopWindow(0, "Button", Text("Close", "閉じる"),
                                           WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 468, 156, 100, 25, window);
  return 0;
}

// Each line: the name, the address last seen and the code, in columns as wide as the longest.
static void Fill() {
  TrustFileOutcome outcome = TrustFileLoad(TrustFileBesideProgram(), &Shown);
  if (const char* warning = TrustFileWarning(outcome)) AppendLog(warning);
  int nameWidth = 4, addressWidth = 7;
  for (int i = 0; i < Shown.count; ++i) {
    nameWidth = std::max(nameWidth, int(strlen(Shown.peers[i].name)));
    addressWidth = std::max(addressWidth, int(strlen(Shown.peers[i].address)));
  }
  HWND list = TrustedPcs.List;
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  char line[TrustNameSize + TrustAddressSize + 32];
  snprintf(line, sizeof line, "%-*s  %-*s  %s", nameWidth, Text("Name", "名前"), addressWidth,
           Text("Address", "アドレス"), Text("Code", "コード"));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  for (int i = 0; i < Shown.count; ++i) {
    const TrustedPeer& peer = Shown.peers[i];
    snprintf(line, sizeof line, "%-*s  %-*s  %s", nameWidth, peer.name, addressWidth, peer.address, peer.code);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  // Wide enough to scroll to the end of the longest line.
  SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(ScaleForDpi(8 * int(strlen(line)) + 600)), 0);
  EnableWindow(TrustedPcs.ForgetButton, Shown.count > 0);
}

void OpenTrustedPcsWindow() {
  Fill();
  CentreOverMainWindow(App.TrustedPcsWindow);
  SetFocus(TrustedPcs.List);
}

// The list's first line names the columns: the chosen PC is the line's number less one.
static void ForgetChosen() {
  LRESULT chosen = SendMessageA(TrustedPcs.List, LB_GETCURSEL, 0, 0);
  if (chosen < 1 || chosen > Shown.count) return;
  const TrustedPeer peer = Shown.peers[chosen - 1];
  if (!TrustForget(&Shown, peer.identityKey) || !TrustFileSave(TrustFileBesideProgram(), Shown)) {
    AppendLog(Text("Warning: The list of trusted PCs could not be written.", "警告：信頼するPCの一覧を書き込めません。"));
  } else {
    AppendLog(FormatText(Text("%s is no longer a trusted PC.", "%s を信頼するPCから外しました。"), peer.name));
  }
  Fill();
}

static void Close() { ShowWindow(App.TrustedPcsWindow, SW_HIDE); }

static LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control) {
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    if (control == TrustedPcs.ForgetButton) ForgetChosen();
    else if (control == TrustedPcs.CloseButton) Close();
    return 0;
  }
  const HWND ring[] = {TrustedPcs.List, TrustedPcs.ForgetButton, TrustedPcs.CloseButton};
  int at = 0;
  while (at < 3 && ring[at] != GetFocus()) ++at;
  switch (LOWORD(wParam)) {
    case EscapeCommand: Close(); break;
    case TabCommand: SetFocus(ring[(at + 1) % 3]); break;
    case BackTabCommand: SetFocus(ring[(at + 2) % 3]); break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK TrustedPcsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_CLOSE: Close(); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
