// The user's cancellation of the file being sent (see send_cancel.h).
#include "send/send_cancel.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "send/send_lines.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"

// Once every byte of the file is with the socket (an empty file, one whose bytes went with
// its CREATE, one awaiting its CLOSE) the file is complete on the wire and nothing of it can
// be taken back: the user is told so. An abort under way needs nothing more.
void SendCancelRequest() {
  switch (App.SendState) {
    case AwaitCreateReply:
      if (Sender.LocalSize == 0) {
        SendCancelTooLate();
        break;
      }
      Sender.CancelRequested = 1;
      break;
    case SendingData:
      if (Sender.DataWithCreate) {
        SendCancelTooLate();
        break;
      }
      Sender.CancelRequested = 1;
      break;
    case AwaitDirReply:
    case AwaitChoice:
    case AwaitNewName:
    case Verifying:
      Sender.CancelRequested = 1;
      break;
    case AwaitClose:
      SendCancelTooLate();
      break;
    default:
      break;
  }
}

void SendCancelTooLate() {
  Sender.CancelRequested = 0;
  AppendLog(FormatText(Text("%s is already sent; nothing to cancel.", "%s は送信済みです。中止するものはありません。"),
                       ShownName(Sender.LocalPath)));
}

// A file the user cancelled counts as one left out, as a skipped one does, on both sides: the
// receiver that was told (CANCEL) counts it neither received nor failed, and neither side
// counts its bytes as moved.
void SendCancelLog() {
  AppendLog(FormatText("%s %s", Text("Transmission cancelled.", "送信を中止しました。"),
                       ShownName(Sender.LocalPath)));
  SendTallySkipped();
}

// The path is the one the file's CREATE or RESUME named.
void SendCancelTell() {
  if (App.PeerCancel) CommandQueueAppend(FormatText("CANCEL %s", WireRemotePath(Sender.RemoteFolder, Sender.RemoteName)));
}

void SendCancelFinish() {
  SendCancelLog();
  FinishEntry();
}
