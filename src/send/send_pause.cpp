// The sender's pause (see send_pause.h) and what the SendingLine says of it.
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

// Asked at every idle step: the file the pause waited for has ended, and the line is written
// only when it says something else.
void SendPausedLineShow() {
  SendDisplayPausingAfter(nullptr);
  if (!PaneTextIs(Main.SendingLine, PausedText())) SendDisplayLine(PausedText());
}

// A file under way goes on to its end; the line says at once that the pause waits for it.
void SendPauseSet(bool paused, const char* fileUnderWay) {
  Paused = paused;
  if (fileUnderWay != nullptr) {
    if (paused)
      SendDisplayPausingAfter(fileUnderWay);
    else
      SendDisplayPausingTakenBack(App.SendState == SendingData || App.SendState == AwaitClose);
    return;
  }
  SendDisplayPausingAfter(nullptr);
  if (paused)
    SendPausedLineShow();
  else if (PaneTextIs(Main.SendingLine, PausedText()))
    SendDisplayLine("");
}
