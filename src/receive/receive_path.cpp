// Received paths: composing a relative path from the peer below the receiving folder and
// refusing it when it would leave that folder or name something other than a plain file.
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "ground/app_state.h"
#include "ground/name_rules.h"
#include "ground/name_forms.h"
#include <cstring>

// Paths are UTF-8 here (the wire's edge converted the peer's form): a backslash byte is
// always a separator, and every byte below 0x80 is the character it reads as.
static inline char* NextCharacter(char* p) { return p + 1; }

static void AppendBounded(char* buffer, const char* text) {
  size_t used = strlen(buffer);
  size_t room = 1023 - used;
  size_t length = strlen(text);
  if (length > room) length = room;
  memcpy(buffer + used, text, length);
  buffer[used + length] = 0;
}

// One component of the peer's part of the path, from begin up to (not including) end.
static bool IsRefusedComponent(char* begin, char* end) {
  bool onlyDotsAndBlanks = true;
  bool hasBlank = false;
  for (char* p = begin; p < end; p = NextCharacter(p)) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Windows forbids these in a name: a colon names a stream or a drive, * and ? are
    // wildcards that would make a lookup answer about some other entry.
    if (c < 0x20 || strchr("<>:\"|?*", c)) return true;
    if (c == ' ')
      hasBlank = true;
    else if (c != '.')
      onlyDotsAndBlanks = false;
  }
  // Windows trims trailing dots and blanks, so ".. " would become "..".
  if (begin != end && onlyDotsAndBlanks && hasBlank) return true;
  return IsReservedDeviceName(begin, unsigned(end - begin));
}

static bool IsTraversalAt(const char* rest) {
  if (strcmp(rest, "\\") == 0 || strcmp(rest, "\\.") == 0 || strcmp(rest, "\\..") == 0)
    return true;
  return strncmp(rest, "\\..\\", 4) == 0;
}

static bool ResolveInto(char* path, const char* relativePath) {
  path[0] = 0;
  // The receiving folder and the peer's name are the code page's text.
  char folder[1024];
  Utf8FromCodePage(App.SaveToFolder, folder, sizeof folder);
  AppendBounded(path, folder);
  if (App.UsePeerFolder) {
    Utf8FromCodePage(App.PeerName, folder, sizeof folder);
    AppendBounded(path, folder);
    AppendBounded(path, "\\");
  }
  if (relativePath[0] != '\\' || !Utf8IsValid(relativePath, strlen(relativePath))) return false;
  size_t peerPartStart = strlen(path);
  AppendBounded(path, relativePath + 1);

  char* peerPart = path + peerPartStart;
  char* componentStart = peerPart;
  for (char* p = path; ; p = NextCharacter(p)) {
    if (*p == '/') return false;
    if (*p == '\\' && IsTraversalAt(p)) return false;
    if (p >= peerPart && (*p == '\\' || *p == 0)) {
      if (IsRefusedComponent(componentStart, p)) return false;
      componentStart = p + 1;
    }
    if (*p == 0) break;
  }
  return true;
}

// A refused path is not left behind: bytes that come after a refused CREATE, before the
// connection ends, would log it ("Error: Unable to write."), control characters and all.
bool ResolveReceivePath(const char* relativePath) {
  if (ResolveInto(Receiver.ReceivePath, relativePath)) return true;
  Receiver.ReceivePath[0] = 0;
  return false;
}

bool MakeFolderPath(const char* path) {
  char work[1024];
  size_t length = strlen(path);
  if (length > 1023) length = 1023;
  memcpy(work, path, length);
  work[length] = 0;
  // An existing folder is one question, not a CreateDirectoryW for every folder of the path
  // (nearly every received file's folder exists already).
  DWORD existing = GetFileAttributesW(WidePath(work).text);
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Folders that exist already make the intermediate calls fail; only the last one counts.
  for (char* p = work; *p; p = NextCharacter(p)) {
    if (*p == '\\') {
      *p = 0;
      CreateDirectoryW(WidePath(work).text, nullptr);
      *p = '\\';
    }
  }
  return CreateDirectoryW(WidePath(work).text, nullptr) != 0;
}
