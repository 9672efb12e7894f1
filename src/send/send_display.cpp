// Writes the sender's panes of the main window, in batches (see ui/display_batch.h).
#include "send/send_display.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"
#include "ground/log.h"

// Puts the sender's line, progress and speed into the main window's panes, where SendDisplayFile
// and SendDisplayClear set all three together so that nothing of the previous file stays. Progress
// and speed are handed to the display batch.
void SendDisplayLine(const char* text) { SetSendingLine(text); }

void SendDisplayProgress(int percent) { PaneProgressLater(Main.SendingProgress, percent); }

void SendDisplaySpeed(const char* text) { PaneTextLater(Main.SendingSpeed, text); }

void SendDisplayFile(uint64_t size, const char* name, int percent) {
  SendDisplayLine(FormatText("%llu Byte: %s", static_cast<unsigned long long>(size), name));
  SendDisplayProgress(percent);
  SendDisplaySpeed("");
}

void SendDisplayClear() {
  SendDisplayLine("");
  SendDisplaySpeed("");
  SendDisplayProgress(0);
}

void SendResumeButtonsShow(bool shown) {
  // Both buttons change right away, outside the batch.
  ShowWindow(Main.ResumeNowButton, shown ? SW_SHOW : SW_HIDE);
  ShowWindow(Main.DontResumeButton, shown ? SW_SHOW : SW_HIDE);
}
