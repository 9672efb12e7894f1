// The background digests of VERIFY: one slice of the sender's local file and one of the
// receiver's partial file per call, so the window never waits for more than one read.
#include "receive/verify_slice.h"
#include "receive/receive_display.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "protocol/field_codecs.h"
#include "ui/main_window.h"

// Hashes the start of a file piecemeal: each VerifySlice call reads the next slice of a pending
// side into this buffer and adds it to that side's SHA-1 context. The context and the count of
// bytes done stay in Sender and Receiver between calls, and reading goes on from the file's
// current position. Both sides can share the buffer because a slice is hashed before the next
// read.
static uint8_t VerifyBuffer[VerifySliceSize];

// Reads exactly count bytes; false when the read fails or the file ends first.
static bool ReadSlice(HANDLE file, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(file, VerifyBuffer, count, &got, nullptr)) return false;
  // At the end of a file ReadFile succeeds with fewer bytes, so a file shorter than expected shows
  // only in this comparison.
  return got == count;
}

// done must not exceed length, or the unsigned difference wraps. A length of 600,000 gives slices
// of 262,144, 262,144 and 75,712 bytes.
static uint32_t NextSliceLength(uint64_t length, uint64_t done) {
  uint64_t left = length - done;
  return left < VerifySliceSize ? uint32_t(left) : VerifySliceSize;
}

static void SenderSlice() {
  uint32_t count = NextSliceLength(Sender.SendVerifyLength, Sender.SendVerifiedBytes);
  if (!ReadSlice(Sender.SendFile, count)) {
    Sender.ResumeChoice = 1;
    Sender.SenderVerifyPending = 0;
    ShowWindow(Main.ResumeNowButton, SW_HIDE);
    ShowWindow(Main.DontResumeButton, SW_HIDE);
    SetSendingDisplay("", 0, "");
    return;
  }
  Sha1Update(Sender.SendVerifyContext, VerifyBuffer, count);
  Sender.SendVerifiedBytes += count;
  // The pending flag stays set here, so the next call continues with the following slice.
  if (Sender.SendVerifiedBytes != Sender.SendVerifyLength) return;
  Sha1Final(Sender.LocalDigest, Sender.SendVerifyContext);
  Sender.ResumeChoice = 0;
  Sender.SenderVerifyPending = 0;
  SetSendingLine(FormatText("%s %s", Text("Waiting for reply.", "応答待ち"), Sender.RemoteName));
  if (App.MainWindow)
    RedrawWindow(App.MainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

static void ReceiverSlice() {
  uint32_t count = NextSliceLength(Receiver.VerifyLength, Receiver.VerifiedBytes);
  if (!ReadSlice(Receiver.ReceiveFile, count)) {
    // A failed read still queues a reply, VERIFY2 1 without a digest.
    Receiver.ReceiverVerifyPending = 0;
    ReceiveFileClose();
    CommandQueueAppend("VERIFY2 1");
    ClearReceivingDisplay();
    return;
  }
  Sha1Update(Receiver.VerifyContext, VerifyBuffer, count);
  Receiver.VerifiedBytes += count;
  if (Receiver.VerifiedBytes != Receiver.VerifyLength) return;
  uint8_t digest[20];
  char letters[41];
  Sha1Final(digest, Receiver.VerifyContext);
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();
  DigestLettersEncode(digest, letters);
  CommandQueueAppend(FormatText("VERIFY2 0 %s", letters));
  ShowReceivingLine(FormatText("%s %s", Text("Reply done.", "応答済み"), Receiver.ReceiveName));
}

// With both sides pending, one call reads a slice for each.
void VerifySlice() {
  if (Sender.SenderVerifyPending) SenderSlice();
  if (Receiver.ReceiverVerifyPending) ReceiverSlice();
}
