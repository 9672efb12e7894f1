// The pairing window ("VOK_Pairing", "Trust this PC?") and the trusted PCs window
// ("VOK_TrustedPCs"), with the controls the tests read.
#pragma once
#include <windows.h>

struct PairingControls {
  HWND NameBox;
  HWND AddressLine;
  HWND CodeLine;
  HWND Advice;
  HWND TrustButton;
  HWND DontTrustButton;
};
extern PairingControls Pairing;

struct TrustedPcsControls {
  HWND List;
  HWND ForgetButton;
  HWND CloseButton;
};
extern TrustedPcsControls TrustedPcs;

// up: the user's answer goes to the trusted link (SecureLinkUserAnswered), registered at start-up.
void PairingWindowAnswerTo(void (*answered)(bool trusts));
LRESULT CALLBACK PairingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TrustedPcsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The trusted PCs window filled from the trust file and shown over the main window.
void OpenTrustedPcsWindow();
