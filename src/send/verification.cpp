// Resume verification: both sides hash the part the receiver already holds; equal digests
// or "Resume Now" continue the file with RESUME at that offset.
#include "send/transmission.h"
#include "send/send_pump.h"
#include "send/send_lines.h"
#include "send/send_display.h"
#include "send/sender_state.h"
#include "send/send_cancel.h"
#include "send/sender_digest.h"
#include "digest/digest_job.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "ui/counters.h"
#include <cstring>

void BeginVerification() {
  Sender.SendVerifyLength = Sender.RemoteSize;
  Sender.SendVerifiedBytes = 0;
  Sender.ResumeChoice = -1;
  Sender.VerifyReply = -1;
  Sender.SenderVerifyPending = 1;
  std::memset(Sender.LocalDigest, 0, sizeof Sender.LocalDigest);
  std::memset(Sender.RemoteDigest, 0, sizeof Sender.RemoteDigest);
  SendDisplayLine(FormatText("%s %s", Text("Verifying", "確認中"), ShownName(Sender.RemoteName)));
  SendResumeButtonsShow(true);
  QueueVerifyLine();
  App.SendState = Verifying;
  SenderDigestStart();
}

static void ResumeAtRemoteSize() {
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(Sender.RemoteSize);
  if (!SetFilePointerEx(Sender.SendFile, offset, nullptr, FILE_BEGIN)) {
    CloseSendFile();
    AppendLog(FormatText("%s %s", Text("Error: Seek failed.", "エラー：シーク失敗"),
                         Sender.RemoteName));
    CountError();
    FinishEntry();
    return;
  }
  QueueResumeLine();
  Sender.BytesToRead = Sender.LocalSize - Sender.RemoteSize;
  App.SendState = AwaitCreateReply;
}

// The local digest is done once the whole verified part was hashed. A click on "Resume Now"
// or "Don't Resume" after that overwrites ResumeChoice, but the two digests, once both are
// there, decide: a click must not resume a file whose digests differ.
static bool LocalDigestDone() {
  return Sender.ResumeChoice == 0 ||
         (Sender.SendVerifyLength != 0 && Sender.SendVerifiedBytes == Sender.SendVerifyLength);
}

void VerificationStep() {
  const int local = Sender.ResumeChoice, remote = Sender.VerifyReply;
  const bool bothDigests = LocalDigestDone() && remote == 0;
  if ((local == -1 || local == 0) && remote != 1 && !bothDigests && !Sender.CancelRequested) return;

  CommandQueueAppend("VERIFYSTOP");
  // The local digest, if still running, is abandoned before the file is closed or moved.
  DigestStop(SenderDigest);
  Sender.SenderVerifyPending = 0;
  SendResumeButtonsShow(false);
  SendDisplayClear();

  if (Sender.CancelRequested) {
    CloseSendFile();
    SendCancelFinish();
    return;
  }

  if (local == 1 || remote == 1) {
    CloseSendFile();
    AppendLog(FormatText("%s %s", Text("Error: Verify failed.", "エラー：確認失敗"),
                         Sender.RemoteName));
    CountError();
    FinishEntry();
    return;
  }
  const bool differ =
      bothDigests && std::memcmp(Sender.LocalDigest, Sender.RemoteDigest, 20) != 0;
  if (differ || (local == 3 && !bothDigests)) {
    Sender.DirReply = 1;
    CloseSendFile();
    ShowExistingFilePrompt();
    return;
  }
  ResumeAtRemoteSize();
}
