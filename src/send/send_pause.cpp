// The sender's pause (see send_pause.h) and the SendingLine's word for it while idle.
#include "send/send_pause.h"
#include "send/send_display.h"
#include "ground/app_state.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"

static bool Paused;

static const char* PausedText() {
  return Text("Paused. Resume with Ctrl+P.", "一時停止中です。Ctrl+P で再開します。");
}

bool SendPaused() { return Paused; }

// Asked at every idle step: the line is written only when it says something else.
void SendPausedLineShow() {
  if (!PaneTextIs(Main.SendingLine, PausedText())) SendDisplayLine(PausedText());
}

// A file under way keeps its line; the pause shows once it is done.
void SendPauseSet(bool paused) {
  Paused = paused;
  if (App.SendState != SendIdle) return;
  if (paused)
    SendPausedLineShow();
  else if (PaneTextIs(Main.SendingLine, PausedText()))
    SendDisplayLine("");
}
