// The end of the receiver's VERIFY digest, on the window thread: its reply. A digest
// abandoned before its end (VERIFYSTOP, a new command, a closed file, the connection's end)
// reaches none of this.
#include "receive/verify_digest.h"
#include "digest/digest_job.h"
#include "receive/receive_display.h"
#include "receive/receive_state.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "protocol/field_codecs.h"

static void ReceiverDigestEnded(bool complete, const uint8_t digest[20]) {
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();
  if (!complete) {
    CommandQueueAppend("VERIFY2 1");
    ClearReceivingDisplay();
    return;
  }
  char letters[41];
  DigestLettersEncode(digest, letters);
  CommandQueueAppend(FormatText("VERIFY2 0 %s", letters));
  ShowReceivingLine(FormatText("%s %s", Text("Reply done.", "応答済み"), ShownName(Receiver.ReceiveName)));
}

void ReceiverDigestStart() {
  if (!DigestStart(ReceiverDigest, Receiver.ReceiveFile, Receiver.VerifyLength, ReceiverDigestEnded))
    ReceiverDigestEnded(false, nullptr);
}
