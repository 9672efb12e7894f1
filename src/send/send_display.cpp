// Writes the sender's panes of the main window, in batches (see ui/display_batch.h).
#include "send/send_display.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"
#include "ground/name_forms.h"
#include "ground/log.h"
#include "ground/text_copy.h"
#include "ground/app_state.h"

// Puts the sender's line, progress and speed into the main window's panes, where SendDisplayFile
// and SendDisplayClear set all three together so that nothing of the previous file stays. Progress
// and speed are handed to the display batch.
void SendDisplayLine(const char* text) { SetSendingLine(text); }

void SendDisplayProgress(int percent) { PaneProgressLater(Main.SendingProgress, percent); }

void SendDisplaySpeed(const char* text) { PaneTextLater(Main.SendingSpeed, text); }

// The line of the file being sent, and while a pause waits for it to end, the line that says
// so instead.
static char FileLine[1100];
static bool Pausing;
static char PausingLine[1100];

static void ShowPausingAfter(const char* name) {
  CopyText(PausingLine, sizeof PausingLine,
           FormatText(Text("Pausing after %s...", "%s の送信後に一時停止します…"), ShownName(name)));
  SendDisplayLine(PausingLine);
}

void SendDisplayFile(uint64_t size, const char* name, int percent) {
  CopyText(FileLine, sizeof FileLine, FormatText("%llu Byte: %s", static_cast<unsigned long long>(size), ShownName(name)));
  if (Pausing)
    ShowPausingAfter(name);
  else
    SendDisplayLine(FileLine);
  SendDisplayProgress(percent);
  SendDisplaySpeed("");
}

void SendDisplayPausingAfter(const char* name) {
  Pausing = name != nullptr;
  if (Pausing) ShowPausingAfter(name);
}

void SendDisplayPausingTakenBack(bool fileLineShown) {
  Pausing = false;
  if (PaneTextIs(Main.SendingLine, PausingLine)) SendDisplayLine(fileLineShown ? FileLine : "");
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
