// The end of the sender's VERIFY digest, on the window thread. A digest abandoned before its
// end (a click, the reply that decides, a cancel, the connection's end) reaches none of this.
#include "send/sender_digest.h"
#include "send/sender_state.h"
#include "digest/digest_job.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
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
  SetSendingLine(FormatText("%s %s", Text("Waiting for reply.", "応答待ち"), ShownName(Sender.RemoteName)));
  if (App.MainWindow)
    RedrawWindow(App.MainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void SenderDigestStart() {
  if (!DigestStart(SenderDigest, Sender.SendFile, Sender.SendVerifyLength, SenderDigestEnded))
    SenderDigestEnded(false, nullptr);
}
