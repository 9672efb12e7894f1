// The program's own folder, the host list path beside it and the default receiving folder.
#include "ground/folders.h"
#include "ground/app_state.h"
#include "ground/text_copy.h"
#include "ground/text_scan.h"
#include <shlobj.h>
#include <cstring>

// Works out where the program lives and where received files go at first, and leaves the results
// in the shared App record. Both functions that need the program's path ask Windows for it afresh,
// so neither relies on the other having run. Each path is built in a zeroed local buffer before
// App is touched.
bool CutAtLastBackslash(char* path) {
  char* last = FindLastBackslash(path);
  if (last == nullptr) return false;
  *last = 0;
  return true;
}

void AppendBackslashIfMissing(char* folder, size_t size) {
  if (EndsWithBackslash(folder)) return;
  size_t length = strlen(folder);
  // Both the backslash and the terminator must fit: with size 4, "ab" gets its backslash (2 + 1 <
  // 4), while "abc" stays as it is.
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
  char* last = FindLastBackslash(path);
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
