// The user's cancellation of the file being sent (see send_cancel.h).
#include "send/send_cancel.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "ground/app_state.h"
#include "ground/log.h"

// Waiting for CLOSE the file is complete on the wire, and an abort under way needs nothing more.
void SendCancelRequest() {
  switch (App.SendState) {
    case AwaitDirReply:
    case AwaitChoice:
    case AwaitNewName:
    case Verifying:
    case AwaitCreateReply:
    case SendingData:
      Sender.CancelRequested = 1;
      break;
    default:
      break;
  }
}

// A file the user cancelled counts as one left out, as a skipped one does.
void SendCancelLog() {
  AppendLog(FormatText("%s %s", Text("Transmission cancelled.", "送信を中止しました。"),
                       Sender.LocalPath));
  SendTallySkipped();
}

void SendCancelFinish() {
  SendCancelLog();
  FinishEntry();
}
