// The program's own folder, the host list path beside it and the default receiving folder.
#include "app/folders.h"
#include "app/startup.h"
#include "app/app_state.h"
#include "app/text_copy.h"
#include <shlobj.h>
#include <cstring>

// The position of the last backslash, stepping whole characters so that a Shift-JIS trail
// byte equal to a backslash is never taken for one; nullptr when there is none.
static char* LastBackslash(char* text) {
  char* last = nullptr;
  for (char* c = text; *c; c = CharNextExA(0, c, 0))
    if (*c == '\\') last = c;
  return last;
}

bool CutAtLastBackslash(char* path) {
  char* last = LastBackslash(path);
  if (last == nullptr) return false;
  *last = 0;
  return true;
}

void AppendBackslashIfMissing(char* folder, size_t size) {
  char* last = nullptr;
  for (char* c = folder; *c; c = CharNextExA(0, c, 0)) last = c;
  if (last != nullptr && *last == '\\') return;
  size_t length = strlen(folder);
  if (length + 1 < size) {
    folder[length] = '\\';
    folder[length + 1] = 0;
  }
}

bool FindExecutableFolder() {
  char path[1024] = {};
  GetModuleFileNameA(nullptr, path, 1023);
  if (!CutAtLastBackslash(path)) return false;
  CopyText(App.ExecutableFolder, sizeof App.ExecutableFolder, path);
  return true;
}

void BuildHostListPath() {
  char path[1024] = {};
  GetModuleFileNameA(nullptr, path, 1023);
  char* last = LastBackslash(path);
  if (last != nullptr) last[1] = 0;
  strncat(path, "VOK$HOST.TXT", sizeof path - strlen(path) - 1);
  memcpy(App.HostListPath, path, sizeof App.HostListPath);
}

static bool DesktopFolder(char* path) {
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &items) != S_OK || items == nullptr)
    return false;
  bool found = SHGetPathFromIDListA(items, path) != 0;
  CoTaskMemFree(items);
  return found;
}

void ChooseDefaultSaveToFolder() {
  char path[1024] = {};
  if (!DesktopFolder(path)) {
    memset(path, 0, sizeof path);
    GetCurrentDirectoryA(260, path);
  }
  memset(App.SaveToFolder, 0, sizeof App.SaveToFolder);
  CopyText(App.SaveToFolder, sizeof App.SaveToFolder, path);
  AppendBackslashIfMissing(App.SaveToFolder, sizeof App.SaveToFolder);
}
