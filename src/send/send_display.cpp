// Writes the sender's panes of the main window.
#include "send/send_display.h"
#include "ui/main_window.h"
#include <commctrl.h>

void SendDisplayLine(const char* text) { SetSendingLine(text); }

void SendDisplayProgress(int percent) {
  SendMessageA(Main.SendingProgress, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void SendDisplaySpeed(const char* text) { SetWindowTextA(Main.SendingSpeed, text); }

void SendDisplayClear() {
  SendDisplayLine("");
  SendDisplaySpeed("");
  SendDisplayProgress(0);
}

void SendResumeButtonsShow(bool shown) {
  ShowWindow(Main.ResumeNowButton, shown ? SW_SHOW : SW_HIDE);
  ShowWindow(Main.DontResumeButton, shown ? SW_SHOW : SW_HIDE);
}
