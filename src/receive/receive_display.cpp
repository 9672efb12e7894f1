// The receiving half of the main window's progress display, one piece at a time.
#include "receive/receive_display.h"
#include "ui/main_window.h"
#include <commctrl.h>

void ShowReceivingLine(const char* text) { SetWindowTextA(Main.ReceivingLine, text); }

void ShowReceivingProgress(unsigned percent) {
  SendMessageA(Main.ReceivingProgress, PBM_SETPOS, WPARAM(percent), 0);
}

void ShowReceivingSpeed(const char* text) { SetWindowTextA(Main.ReceivingSpeed, text); }

void ClearReceivingDisplay() { SetReceivingDisplay("", 0, ""); }
