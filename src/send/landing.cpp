// Where an entry lands (see landing.h): the landing of the entry being taken is where its
// remote path begins in its local path, and the new top name of a renamed folder.
#include "send/landing.h"
#include "send/transfer_tops.h"
#include "ground/text_copy.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

static int Form = LandingFullPath;

struct EntryLanding {
  size_t remoteStart;   // the backslash the remote path begins with
  int renameSlot;       // 0, or the transfer's slot of the folder's new top name
  bool topCounts;
  char topName[512];    // the dropped item's own name
  char renamedTop[512];
};
static EntryLanding Current;

int LandingForm() { return Form; }

void LandingFormSet(int form) { Form = form == LandingItemTop ? LandingItemTop : LandingFullPath; }

// Every entry begins with a drive letter and a colon; the folders below the drive follow.
static size_t FullPathStart(const char* path) {
  const size_t length = std::strlen(path);
  return length < 2 ? length : 2;
}

// The backslash before the item's own name; a backslash that ends the path is no separator.
static size_t ItemStart(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' && p[1] != '\0') last = p;
  return last ? static_cast<size_t>(last - path) : FullPathStart(path);
}

// The component behind the landing's start, up to the next backslash.
static const char* TopEnd(const char* top) {
  while (*top && *top != '\\') ++top;
  return top;
}

void LandingTake(uint32_t code, const char* localPath) {
  std::memset(&Current, 0, sizeof Current);
  if (code == 0) {
    Current.topCounts = Form == LandingItemTop;
    Current.remoteStart = Current.topCounts ? ItemStart(localPath) : FullPathStart(localPath);
  } else {
    Current.remoteStart = (code & 0xFFFF) - 1;
    Current.renameSlot = static_cast<int>(code >> 16);
    CopyText(Current.renamedTop, sizeof Current.renamedTop, TransferRenamedTop(Current.renameSlot));
  }
  const size_t length = std::strlen(localPath);
  if (Current.remoteStart > length) Current.remoteStart = length;
  const char* top = localPath + Current.remoteStart + (Current.remoteStart < length ? 1 : 0);
  std::snprintf(Current.topName, sizeof Current.topName, "%.*s", static_cast<int>(TopEnd(top) - top), top);
}

uint32_t LandingChildCode() {
  return static_cast<uint32_t>((Current.remoteStart + 1) & 0xFFFF) |
         static_cast<uint32_t>(Current.renameSlot) << 16;
}

bool LandingTopCounts() { return Current.topCounts; }

const char* LandingTopName() { return Current.renamedTop[0] ? Current.renamedTop : Current.topName; }

bool LandingTopTaken(const char* name) { return TransferTopTaken(name); }

void LandingTopRecord() {
  if (Current.topCounts) TransferTopAdd(LandingTopName());
}

bool LandingTopRename(const char* name) {
  const int slot = TransferRenameKeep(name);
  if (slot == 0) return false;
  Current.renameSlot = slot;
  CopyText(Current.renamedTop, sizeof Current.renamedTop, name);
  return true;
}

size_t LandingLocalStart(const char* localPath) {
  const size_t length = std::strlen(localPath);
  return Current.remoteStart < length ? Current.remoteStart : length;
}

const char* LandingRemotePath(const char* localPath, char* remote, size_t size) {
  const size_t length = std::strlen(localPath);
  const size_t start = LandingLocalStart(localPath);
  if (Current.renamedTop[0] == '\0') {
    std::snprintf(remote, size, "%s", localPath + start);
    return remote;
  }
  const char* top = localPath + start + (start < length ? 1 : 0);
  std::snprintf(remote, size, "\\%s%s", Current.renamedTop, TopEnd(top));
  return remote;
}

const char* LandingRemotePathOf(uint32_t code, const char* localPath, char* remote, size_t size) {
  const EntryLanding taken = Current;
  LandingTake(code, localPath);
  LandingRemotePath(localPath, remote, size);
  Current = taken;
  return remote;
}
