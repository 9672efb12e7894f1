// The receiver's CREATE, RESUME, VERIFY and VERIFYSTOP: opening the file each of them names,
// their replies, and the start of the background digest of a partial file.
#include "receive/files.h"
#include "receive/data_reception.h"
#include "receive/receive_display.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "receive/receive_tally.h"
#include "receive/verify_digest.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/entry_lookup.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "protocol/field_codecs.h"
#include "ui/main_window.h"
#include "ui/counters.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"
#include "protocol/pipeline.h"
#include "ground/text_copy.h"
#include <cstdio>
#include <cstring>

// The fields of CREATE and RESUME that come before the path.
struct FileFields {
  uint8_t attributes;
  FILETIME times[3];
  unsigned long long size;
  unsigned long long offset;
};

static bool ReadFileFields(const char* text, bool withOffset, FileFields& fields) {
  unsigned words[6];
  unsigned long long numbers[2] = {0, 0};
  int wanted = withOffset ? 9 : 8;
  int read;
  if (App.PeerLargeFiles) {
    unsigned attributes = 0;
    read = sscanf(text, "%X %X %X %X %X %X %X %llX %llX", &attributes, &words[0], &words[1],
                  &words[2], &words[3], &words[4], &words[5], &numbers[0], &numbers[1]);
    fields.attributes = uint8_t(attributes & 0x27);
  } else {
    char attributeByte = 0;
    read = sscanf(text, "%c %X %X %X %X %X %X %llu %llu", &attributeByte, &words[0], &words[1],
                  &words[2], &words[3], &words[4], &words[5], &numbers[0], &numbers[1]);
    if (read >= 1 && !AttributeCharacterDecode(attributeByte, 0x27, false, &fields.attributes))
      return false;
  }
  if (read < wanted) return false;
  for (int i = 0; i < 3; ++i) {
    fields.times[i].dwLowDateTime = words[2 * i];
    fields.times[i].dwHighDateTime = words[2 * i + 1];
  }
  fields.size = numbers[0];
  fields.offset = numbers[1];
  return true;
}

// Resolves the path that begins at the text's first backslash and sets ReceiveName.
static bool ResolveFilePath(const char* text) {
  const char* path = strchr(text, '\\');
  if (path == nullptr || !ResolveReceivePath(path)) return false;
  char* lastBackslash = PathLastBackslash(Receiver.ReceivePath);
  if (lastBackslash == nullptr) return false;
  strcpy(Receiver.ReceiveName, lastBackslash + 1);
  return true;
}

static void LogWithPath(const char* english, const char* japanese) {
  AppendLog(FormatText("%s %s", Text(english, japanese), ShownName(Receiver.ReceivePath)));
}

static void RestartReceivedSpeed() {
  DataChannel.speedHistory.receivedSecondsCount = 0;
  DataChannel.speedHistory.bytesReceivedThisSecond = 0;
}

// The flush only makes the mark outlast a power cut in the first seconds of a file's
// reception: the system writes the stamps made after each write out by itself a few seconds
// later. A file below this size is all there by then on a local network (8 MiB take about
// 80 ms at 100 MB/s), and sending it again whole costs less than agreeing on a resume (DIR,
// the digests of both parts, the user's choice).
constexpr unsigned long long FlushWorthSize = 8ull << 20;

// The file under reception carries BaseTime until it is complete, so that an interrupted
// transfer is recognised and can be resumed. The flush waits for the file system's journal
// (a millisecond or more per file under Wine, more after thousands of small files); only a
// file worth resuming pays for it.
static void StampOpenedFile() {
  SetFileTime(Receiver.ReceiveFile, nullptr, nullptr, &App.BaseTime);
  if (Receiver.ReceiveSize >= FlushWorthSize) FlushFileBuffers(Receiver.ReceiveFile);
  SetReceivingDisplay(FormatText("%llu Byte: %s", (unsigned long long)Receiver.ReceiveSize,
                                 ShownName(Receiver.ReceiveName)),
                      0, "");
}

// Stamps the file opened for the peer's CREATE or RESUME once its CREATE2 is queued. A sender
// that waits for the reply before it sends the bytes gets it first: the stamp and its flush
// are made while the reply travels. No byte of the file is written before the stamp either
// way, as the bytes are taken after this handler, on this thread (bytes that followed a small
// file's CREATE at once are taken after this too, and their CREATE2 goes with the file's
// CLOSE).
static void StampAfterReply(bool senderAwaitsReply) {
  if (senderAwaitsReply) CommandQueueHandOver();
  StampOpenedFile();
}

// The mark of an unfinished reception: a file whose last-write time is BaseTime.
static bool IsPartialFile(const char* path) {
  WIN32_FIND_DATAA found;
  return LookUpEntry(path, found) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         found.ftLastWriteTime.dwLowDateTime == App.BaseTime.dwLowDateTime &&
         found.ftLastWriteTime.dwHighDateTime == App.BaseTime.dwHighDateTime;
}

static void StoreFields(const FileFields& fields) {
  Receiver.ReceiveAttributes = fields.attributes;
  memcpy(Receiver.ReceiveTimes, fields.times, sizeof Receiver.ReceiveTimes);
  Receiver.ReceiveSize = fields.size;
}

// Removes an existing file whatever its attributes; false when deleting it failed.
static bool RemoveExistingFile() {
  DWORD attributes = GetFileAttributesW(WidePath(Receiver.ReceivePath).text);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    attributes &= ~DWORD(0x27);
    SetFileAttributesW(WidePath(Receiver.ReceivePath).text, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  return DeleteFileW(WidePath(Receiver.ReceivePath).text) != 0;
}

// Creates the file as CREATE_ALWAYS does. An existing file was deleted just before, so the
// file is new in all but a race: asking for a new file first spares Wine's CREATE_ALWAYS,
// which truncates even a new file and so makes ext4 write all of it back when it is closed
// (about 0.3 s per GiB, on the user interface thread); a file that appeared meanwhile is
// replaced as CREATE_ALWAYS would replace it.
static HANDLE CreateReceiveFile(const char* path) {
  HANDLE file = CreateFileW(WidePath(path).text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileW(WidePath(path).text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return file;
}

// OVERLAP: a CREATE that comes while a file is being received is the next file's, sent
// before this file's CLOSE. It waits until this file has ended, with its CLOSE or ABORT
// DONE queued, so that the replies, the log and the files keep the order of one file after
// the other. One waits at most: a second CREATE behind it ends the connection, as does a
// RESUME, VERIFY or VERIFYSTOP, which would end the file being received.
static bool RefusedBehindHeldCreate() {
  if (!Receiver.CreateHeld) return false;
  App.IdleRequested = 1;
  return true;
}

static bool HoldCreate(const char* text, bool answeredAbsent) {
  if (!App.PeerOverlap || !ReceiveFileIsOpen() || Receiver.ReceiverVerifyPending) return false;
  CopyText(Receiver.HeldCreateLine, sizeof Receiver.HeldCreateLine, text);
  Receiver.CreateHeld = 1;
  Receiver.HeldCreateNew = answeredAbsent;
  return true;
}

static void TakeCreate(const char* text, bool answeredAbsent);

void HandleHeldCreate() {
  if (!Receiver.CreateHeld) return;
  // The file it opens may end within this call and look for a held CREATE again: none is.
  static char line[sizeof Receiver.HeldCreateLine];
  memcpy(line, Receiver.HeldCreateLine, sizeof line);
  Receiver.CreateHeld = 0;
  TakeCreate(line, Receiver.HeldCreateNew != 0);
}

void HandleCreate(const char* text) { TakeCreate(text, false); }

void HandleCreateNew(const char* text) { TakeCreate(text, true); }

// answeredAbsent: the sender's CREATENEW, sent on the answer that no such file exists, given
// while earlier files were still on their way; a file that has appeared since is the user's
// on this side and is not replaced on that answer.
static void TakeCreate(const char* text, bool answeredAbsent) {
  if (RefusedBehindHeldCreate() || HoldCreate(text, answeredAbsent)) return;
  // OVERLAP: the replies made so far leave before this file is created and written: the
  // answer to the DIR the sender asked before this CREATE, in time for the file behind it to
  // go ahead, and the CLOSE of a file that ended just now (this CREATE was held behind it),
  // after which the sender sends the next file while this one is written.
  if (App.PeerOverlap) CommandQueueHandOver();
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();

  FileFields fields;
  if (!ReadFileFields(text, false, fields) || !ResolveFilePath(text)) {
    App.IdleRequested = 1;
    return;
  }
  StoreFields(fields);

  char* lastBackslash = PathLastBackslash(Receiver.ReceivePath);
  *lastBackslash = 0;
  MakeFolderPath(Receiver.ReceivePath);
  *lastBackslash = '\\';

  Receiver.ReceiveResult = 0;
  Receiver.ReceivedBytes = 0;

  WIN32_FIND_DATAA found;
  if (LookUpEntry(Receiver.ReceivePath, found)) {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (answeredAbsent) {
        // Neither logged nor counted: the sender asks again and its user decides.
        Receiver.ReceiveResult = StaleAnswerCode;
      } else if (!App.PeerLargeFiles && found.nFileSizeHigh != 0) {
        // An old peer cannot replace a file it could not have seen; not counted as an error.
        Receiver.ReceiveResult = 8;
        LogWithPath("Error: Unable to create.", "エラー：作成失敗");
      } else if (!RemoveExistingFile()) {
        LogWithPath("Error: Unable to update.", "エラー：更新失敗");
        CountError();
        Receiver.ReceiveResult = 16;
      }
    }
  }

  // Read after the deletion, so the space the old file held counts as free; a reading of
  // the last second that leaves room for the file, besides the files received since, does.
  bool fits = Receiver.ReceiveResult == 0 && FreeSpaceRecentlyHolds(Receiver.ReceiveSize);
  if (!fits) {
    UpdateFreeSpace();
    fits = Receiver.ReceiveSize <= App.FreeSpace;
  }

  bool emptyFileCreated = false;
  if (Receiver.ReceiveResult == 0) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (fits) file = CreateReceiveFile(Receiver.ReceivePath);
    if (file != INVALID_HANDLE_VALUE) FreeSpaceTake(Receiver.ReceiveSize);
    if (file == INVALID_HANDLE_VALUE) {
      Receiver.ReceiveResult = 8;
      LogWithPath("Error: Unable to create.", "エラー：作成失敗");
      CountError();
    } else {
      Receiver.ReceiveFile = file;
      ReceiveTallyFileStarted(0);
      emptyFileCreated = Receiver.ReceiveSize == 0;
      if (emptyFileCreated) {
        StampOpenedFile();
        CompleteReception();
      } else {
        RestartReceivedSpeed();
      }
    }
  }
  // A file refused on a stale answer has not come yet: it comes again, or is skipped.
  if (Receiver.ReceiveResult != 0 && Receiver.ReceiveResult != StaleAnswerCode) ReceiveTallyFailed();
  // Between two VOKs that agreed on PIPELINE a small file's bytes follow its CREATE whatever
  // the CREATE2: those of a file that could not be created are dropped.
  if (App.PeerPipeline && Receiver.ReceiveResult != 0 && GoesWithCreate(fields.size))
    Receiver.DiscardAhead += fields.size;
  // An empty file is complete already: its CLOSE, queued first, carries the warnings of
  // setting its times and attributes, and CREATE2 says only that it was created.
  CommandQueueAppend(FormatText("CREATE2 %d", emptyFileCreated ? 0 : int(Receiver.ReceiveResult)));
  if (ReceiveFileIsOpen()) StampAfterReply(!(App.PeerPipeline && GoesWithCreate(fields.size)));
  ReceivePipelinedBytesWaiting();
}

void HandleResume(const char* text) {
  if (RefusedBehindHeldCreate()) return;
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();

  FileFields fields;
  if (!ReadFileFields(text, true, fields)) {
    App.IdleRequested = 1;
    return;
  }
  StoreFields(fields);
  Receiver.ReceivedBytes = fields.offset;
  if (fields.offset >= fields.size || !ResolveFilePath(text)) {
    App.IdleRequested = 1;
    return;
  }
  Receiver.ReceiveResult = 0;

  // Only a partial file is continued: stamping a finished one with BaseTime would open its
  // content to VERIFY. It counts as a failed positioning, and is not even opened for writing,
  // which may mark it for archiving.
  HANDLE file = INVALID_HANDLE_VALUE;
  if (IsPartialFile(Receiver.ReceivePath))
    file = CreateFileW(WidePath(Receiver.ReceivePath).text, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER position, length;
    position.QuadPart = (LONGLONG)fields.offset;
    // An offset past the end of the partial file would leave a run of zeros inside a file
    // that is then reported complete: it counts as a failed positioning.
    if (!GetFileSizeEx(file, &length) || (unsigned long long)length.QuadPart < fields.offset ||
        !SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
      CloseHandle(file);
      file = INVALID_HANDLE_VALUE;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    Receiver.ReceiveResult = 16;
    LogWithPath("Error: Unable to update.", "エラー：更新失敗");
    CountError();
    ReceiveTallyFailed();
  } else {
    Receiver.ReceiveFile = file;
    ReceiveTallyFileStarted(fields.offset);
    ReceiveTallyResumed();
    LogWithPath("Reception resumed.", "受信再開");
    RestartReceivedSpeed();
  }
  CommandQueueAppend(FormatText("CREATE2 %d", int(Receiver.ReceiveResult)));
  if (ReceiveFileIsOpen()) StampAfterReply(true);
}

void HandleVerify(const char* text) {
  if (RefusedBehindHeldCreate()) return;
  // A new VERIFY replaces one in progress: its digest is abandoned, its file closed.
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();

  unsigned long long length = 0;
  int read = sscanf(text, App.PeerLargeFiles ? "%llX" : "%llu", &length);
  if (read != 1 || !ResolveFilePath(text)) {
    App.IdleRequested = 1;
    return;
  }
  Receiver.VerifyLength = length;
  Receiver.ReceiveResult = 0;

  // Only a partial file is digested: digests of growing prefixes of any other file would
  // give its content away a byte at a time.
  HANDLE file = INVALID_HANDLE_VALUE;
  if (IsPartialFile(Receiver.ReceivePath))
    file = CreateFileW(WidePath(Receiver.ReceivePath).text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    CommandQueueAppend("VERIFY2 1");
    return;
  }
  Receiver.ReceiveFile = file;
  ShowReceivingLine(FormatText("%s %s", Text("Verifying", "確認中"), ShownName(Receiver.ReceiveName)));
  Receiver.ReceiverVerifyPending = 1;
  ReceiverDigestStart();
}

void HandleVerifyStop() {
  if (RefusedBehindHeldCreate()) return;
  Receiver.ReceiverVerifyPending = 0;
  ReceiveFileClose();
  ClearReceivingDisplay();
}
