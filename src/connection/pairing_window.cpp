// The pairing window ("VOK_Pairing"): the peer's name, address and the six-digit code, and the
// buttons "Trust" and "Don't trust", the latter the default, so that Enter alone never trusts.
// Escape, closing the window and Enter on "Don't trust" refuse; Tab moves between the buttons.
#include "connection/pairing_window.h"
#include "connection/secure_link_state.h"
#include "ground/app_state.h"
#include "ui/main_window.h"
#include "ui/window_helpers.h"

// Creates the controls once, when the window is made, then refills and shows them for each
// question. The buttons, the keyboard commands and WM_CLOSE all meet in Answer, which passes a yes
// or no to the one registered function. Answering does not hide the window here:
// SecureLinkUserAnswered, or whatever else ends the question, calls PairingWindowHide.
PairingControls Pairing;
static void (*Answered)(bool trusts);

void PairingWindowAnswerTo(void (*answered)(bool trusts)) { Answered = answered; }

static void Answer(bool trusts) {
  // Until a function is registered, an answer is dropped and the window stays as it is.
  if (Answered) Answered(trusts);
}

constexpr WORD EnterCommand = 40007;
constexpr WORD EscapeCommand = 40008;
constexpr WORD TabCommand = 40009;
constexpr WORD BackTabCommand = 40010;
// SS_NOPREFIX shows an ampersand in a text as it stands instead of underlining the next letter.
constexpr DWORD LabelStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP;

static HWND Label(HWND window, const char* text, int y) {
  return CreateTopWindow(0, "Static", text, LabelStyle, 8, y, 96, 20, window);
}

static LRESULT OnCreate(HWND window) {
  Label(window, Text("Name:", "名前："), 11);
  Pairing.NameBox = CreateTopWindow(WS_EX_CLIENTEDGE, "MyEdit", "",
                                    WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, 104, 8, 312, 25, window);
  Label(window, Text("Address:", "アドレス："), 40);
  Pairing.AddressLine = CreateTopWindow(0, "Static", "", LabelStyle, 104, 40, 312, 20, window);
  Label(window, Text("Code:", "コード："), 64);
  Pairing.CodeLine = CreateTopWindow(0, "Static", "", LabelStyle, 104, 64, 312, 20, window);
  Pairing.Advice = CreateTopWindow(
      0, "Static",
      Text("Trust this PC only if the other PC\nshows the same code.",
           "相手のPCに同じコードが表示されている\n場合にだけ信頼してください。"),
      LabelStyle, 8, 92, 408, 40, window);
  Pairing.TrustButton = CreateTopWindow(0, "Button", Text("Trust", "信頼する"),
                                        WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 208, 140, 100, 25, window);
  Pairing.DontTrustButton = CreateTopWindow(0, "Button", Text("Don't trust", "信頼しない"),
                                            WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 316, 140, 100, 25, window);
  return 0;
}

void PairingWindowShow(const char* name, const char* address, const char* code) {
  SetWindowTextA(Pairing.NameBox, name);
  SetWindowTextA(Pairing.AddressLine, address);
  SetWindowTextA(Pairing.CodeLine, code);
  CentreOverMainWindow(App.PairingWindow);
  SetForegroundWindow(App.PairingWindow);
  // Set at each showing, because the last question may have left the focus on "Trust", where Enter
  // means yes.
  SetFocus(Pairing.DontTrustButton);
}

void PairingWindowHide() {
  // SecureLinkEnd also calls this when no question is open, so the window may not exist.
  if (App.PairingWindow) ShowWindow(App.PairingWindow, SW_HIDE);
}

static LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  // A control's notification carries its handle in lParam; menu and accelerator commands carry
  // zero there and are told apart by their number below.
  if (control) {
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    if (control == Pairing.TrustButton) Answer(true);
    else if (control == Pairing.DontTrustButton) Answer(false);
    return 0;
  }
  switch (LOWORD(wParam)) {
    // Focus anywhere but on "Trust", such as in the name box, counts as a no.
    case EnterCommand: Answer(GetFocus() == Pairing.TrustButton); break;
    case EscapeCommand: Answer(false); break;
    case TabCommand:
    case BackTabCommand:
      // With two buttons, forward and backward are the same move; from any other control the focus
      // goes to "Trust".
      SetFocus(GetFocus() == Pairing.TrustButton ? Pairing.DontTrustButton : Pairing.TrustButton);
      break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK PairingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_COMMAND: return OnCommand(wParam, lParam);
    // Not passed to DefWindowProcA, which would destroy the window that later pairings show again.
    case WM_CLOSE: Answer(false); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
