// Repainting the main window's buttons that a line of text runs under.
#include "ui/main_window.h"

// The status line and the sending line run under the buttons at their right end, and a line
// that repaints its new text paints over them; so every shown button it covers is repainted
// after it.
void RepaintButtonsOver(HWND line) {
  const HWND buttons[] = {Main.DisconnectButton, Main.ResumeNowButton, Main.DontResumeButton};
  RECT lineRect, buttonRect, overlap;
  if (!line || !GetWindowRect(line, &lineRect)) return;
  for (HWND button : buttons) {
    if (button && IsWindowVisible(button) && GetWindowRect(button, &buttonRect) &&
        IntersectRect(&overlap, &lineRect, &buttonRect))
      InvalidateRect(button, nullptr, TRUE);
  }
}
