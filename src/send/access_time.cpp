// Closing the file being sent and giving it back the last-access time it had when the
// entry was taken, so that reading it for transmission leaves no trace.
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/send_worker.h"
#include "receive/digest_job.h"
#include "ground/entry_lookup.h"

void RestoreAccessTime() {
  WIN32_FIND_DATAA found;
  if (!LookUpEntry(Sender.LocalPath, found)) return;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
  if (CompareFileTime(&found.ftLastAccessTime, &Sender.LocalTimes[1]) == 0) return;
  HANDLE file = CreateFileA(Sender.LocalPath, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, &Sender.LocalTimes[1], nullptr);
  CloseHandle(file);
}

void CloseSendFile() {
  // The worker reading the file, or the digest of its first bytes, stops first.
  SendWorkerStop();
  DigestStop(SenderDigest);
  // A record that was never cleared holds a null handle, which means "none" as well.
  if (Sender.SendFile == INVALID_HANDLE_VALUE || Sender.SendFile == nullptr) return;
  FILETIME accessed;
  bool restored = Sender.SendFileSetsTimes && GetFileTime(Sender.SendFile, nullptr, &accessed, nullptr) &&
                  (CompareFileTime(&accessed, &Sender.LocalTimes[1]) == 0 ||
                   SetFileTime(Sender.SendFile, nullptr, &Sender.LocalTimes[1], nullptr));
  CloseHandle(Sender.SendFile);
  Sender.SendFile = INVALID_HANDLE_VALUE;
  Sender.SendFileSetsTimes = 0;
  if (!restored) RestoreAccessTime();
}
