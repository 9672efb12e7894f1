// The CANCEL line of a sender whose user cancelled the file it sends (see sender_cancel.h).
#include "receive/sender_cancel.h"
#include <cstring>
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "receive/receive_tally.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_copy.h"

// The word changes only how the coming abort is reported: the file stays open, the abort
// still waits for its ABORT AT and its bytes, and the partial file keeps BaseTime. The path
// is resolved as the CREATE's was, so a path this side would refuse names no file here.
void HandleSenderCancel(const char* path) {
  if (!App.PeerCancel || !ReceiveFileIsOpen() || Receiver.AbortPending || Receiver.ReceiveResult != 0 ||
      Receiver.ReceiverVerifyPending)
    return;
  char named[sizeof Receiver.ReceivePath];
  ReceivePathHold();
  const bool resolved = ResolveReceivePath(path);
  CopyText(named, sizeof named, Receiver.ReceivePath);
  ReceivePathRestore();
  if (resolved && strcmp(named, Receiver.ReceivePath) == 0) Receiver.SenderCancelled = 1;
}

bool ReceiveAbortIsSendersCancel() { return Receiver.SenderCancelled && Receiver.ReceiveResult == 0; }

void ReceiveSendersCancelReport() {
  AppendLog(FormatText(Text("The sender cancelled %s", "送信側が %s の送信を中止しました。"), ShownName(Receiver.ReceivePath)));
  ReceiveTallyCancelled();
}
