// Opening the file to send with the right to give it back its last-access time, and closing
// it so, that reading it for transmission leaves no trace.
#include "send/send_file.h"
#include "send/sender_state.h"
#include "send/send_worker.h"
#include "digest/digest_job.h"
#include "ground/name_forms.h"
#include "ground/entry_lookup.h"

// Gives an open file its last-access time back with the attributes it has. Windows changes no
// attribute when only times are set; Wine 10 takes that for attributes of 0 and leaves the
// user's file archive only, hidden, system and read-only gone.
static bool SetAccessTimeKeepingAttributes(HANDLE handle, const FILETIME& accessed, DWORD attributes) {
  FILE_BASIC_INFO basic = {};
  basic.LastAccessTime.LowPart = accessed.dwLowDateTime;
  basic.LastAccessTime.HighPart = static_cast<LONG>(accessed.dwHighDateTime);
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

static void RestoreAccessTimeOf(const SenderStateRecord& file) {
  WIN32_FIND_DATAA found;
  if (!LookUpEntry(file.LocalPath, found)) return;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
  if (CompareFileTime(&found.ftLastAccessTime, &file.LocalTimes[1]) == 0) return;
  HANDLE handle = CreateFileW(WidePath(file.LocalPath).text, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  SetAccessTimeKeepingAttributes(handle, file.LocalTimes[1], found.dwFileAttributes);
  CloseHandle(handle);
}

void RestoreAccessTime() { RestoreAccessTimeOf(Sender); }

// Asked for the right to set its times too, the read handle gives the file its last-access
// time back when it closes, without opening it a second time (three wineserver requests a
// file under Wine); where that right is refused, for reading alone.
bool OpenSendFileOf(SenderStateRecord& file) {
  file.SendFile = CreateFileW(WidePath(file.LocalPath).text, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  file.SendFileSetsTimes = file.SendFile != INVALID_HANDLE_VALUE;
  if (!file.SendFileSetsTimes)
    file.SendFile = CreateFileW(WidePath(file.LocalPath).text, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return file.SendFile != INVALID_HANDLE_VALUE;
}

void CloseSendFileOf(SenderStateRecord& file) {
  // A record that was never cleared holds a null handle, which means "none" as well.
  if (file.SendFile == INVALID_HANDLE_VALUE || file.SendFile == nullptr) return;
  BY_HANDLE_FILE_INFORMATION info;
  bool restored = file.SendFileSetsTimes && GetFileInformationByHandle(file.SendFile, &info) &&
                  (CompareFileTime(&info.ftLastAccessTime, &file.LocalTimes[1]) == 0 ||
                   SetAccessTimeKeepingAttributes(file.SendFile, file.LocalTimes[1], info.dwFileAttributes));
  CloseHandle(file.SendFile);
  file.SendFile = INVALID_HANDLE_VALUE;
  file.SendFileSetsTimes = 0;
  if (!restored) RestoreAccessTimeOf(file);
}

void CloseSendFile() {
  // The worker reading the file, or the digest of its first bytes, stops first.
  SendWorkerStop();
  DigestStop(SenderDigest);
  CloseSendFileOf(Sender);
}
