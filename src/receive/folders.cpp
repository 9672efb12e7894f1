// The receiver's answer to the sender's existence query DIR, and the folders the sender
// announces with MKDIR.
#include "receive/folders.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/entry_lookup.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "protocol/field_codecs.h"

static void AnswerExistingFile(const WIN32_FIND_DATAA& found) {
  uint64_t size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  unsigned attributes = found.dwFileAttributes & 0x27;
  if (App.PeerLargeFiles) {
    CommandQueueAppend(FormatText("DIR2 1 %X %X %llX %X", unsigned(found.ftLastWriteTime.dwLowDateTime),
                                  unsigned(found.ftLastWriteTime.dwHighDateTime),
                                  (unsigned long long)size, attributes));
    return;
  }
  // An old peer cannot take a file of 4 GiB or more, so for it such a file is not there.
  if (found.nFileSizeHigh != 0) {
    CommandQueueAppend("DIR2 0");
    return;
  }
  CommandQueueAppend(FormatText("DIR2 1 %08X %08X %10llu %c", unsigned(found.ftLastWriteTime.dwLowDateTime),
                                unsigned(found.ftLastWriteTime.dwHighDateTime),
                                (unsigned long long)size,
                                AttributeCharacterEncode(uint8_t(attributes))));
}

static void AnswerDir(const char* text) {
  if (!ResolveReceivePath(text)) {
    App.IdleRequested = 1;
    return;
  }
  WIN32_FIND_DATAA found;
  if (LookUpEntry(Receiver.ReceivePath, found) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    AnswerExistingFile(found);
    return;
  }
  char* lastBackslash = PathLastBackslash(Receiver.ReceivePath);
  if (Receiver.ReceivePath[0] == 0 || lastBackslash == nullptr) {
    App.IdleRequested = 1;
    return;
  }
  // ReceivePath stays cut: it names the containing folder from here on.
  *lastBackslash = 0;
  bool folderExists = LookUpEntry(Receiver.ReceivePath, found) &&
                      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CommandQueueAppend(folderExists ? "DIR2 0" : "DIR2 2");
}

void HandleDir(const char* text) {
  ReceivePathHold();
  AnswerDir(text);
  ReceivePathRestore();
}

void HandleMkdir(uint8_t attributes) {
  // An existing folder keeps the attributes it has.
  if (!MakeFolderPath(Receiver.ReceivePath)) return;
  DWORD current = GetFileAttributesW(WidePath(Receiver.ReceivePath).text);
  if (current == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(WidePath(Receiver.ReceivePath).text, (current & ~DWORD(0x37)) | attributes);
}
