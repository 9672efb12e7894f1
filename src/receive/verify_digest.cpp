// The ends of the VERIFY digests, on the window thread: the sender's local digest and the
// receiver's reply. A digest abandoned before its end (a click, VERIFYSTOP, a new command, a
// closed file, the connection's end) reaches none of this.
#include "receive/verify_digest.h"
#include "receive/digest_job.h"
#include "receive/receive_display.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "protocol/field_codecs.h"
#include "ui/main_window.h"
#include <cstring>

static void SenderDigestEnded(bool complete, const uint8_t digest[20]) {
  Sender.SenderVerifyPending = 0;
  if (!complete) {
    Sender.ResumeChoice = 1;
    ShowWindow(Main.ResumeNowButton, SW_HIDE);
    ShowWindow(Main.DontResumeButton, SW_HIDE);
    SetSendingDisplay("", 0, "");
    return;
  }
  std::memcpy(Sender.LocalDigest, digest, sizeof Sender.LocalDigest);
  Sender.SendVerifiedBytes = Sender.SendVerifyLength;
  Sender.ResumeChoice = 0;
  SetSendingLine(FormatText("%s %s", Text("Waiting for reply.", "応答待ち"), Sender.RemoteName));
  if (App.MainWindow)
    RedrawWindow(App.MainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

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
  ShowReceivingLine(FormatText("%s %s", Text("Reply done.", "応答済み"), Receiver.ReceiveName));
}

void SenderDigestStart() {
  if (!DigestStart(SenderDigest, Sender.SendFile, Sender.SendVerifyLength, SenderDigestEnded))
    SenderDigestEnded(false, nullptr);
}

void ReceiverDigestStart() {
  if (!DigestStart(ReceiverDigest, Receiver.ReceiveFile, Receiver.VerifyLength, ReceiverDigestEnded))
    ReceiverDigestEnded(false, nullptr);
}
