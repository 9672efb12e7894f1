// One entry looked up by its path. GetFileAttributesExA asks for that entry alone (about
// 8 us under Wine); FindFirstFileA opens and searches its folder (130 to 190 us), which the
// sender and the receiver paid several times per file.
#include "ground/entry_lookup.h"
#include "ground/name_forms.h"
#include <cstring>

bool LookUpEntry(const char* path, WIN32_FIND_DATAA& found) {
  memset(&found, 0, sizeof found);
  if (path[0] == '\0' || PathEndsWithBackslash(path) || strpbrk(path, "*?") != nullptr) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).text, GetFileExInfoStandard, &data)) return false;
  found.dwFileAttributes = data.dwFileAttributes;
  found.ftCreationTime = data.ftCreationTime;
  found.ftLastAccessTime = data.ftLastAccessTime;
  found.ftLastWriteTime = data.ftLastWriteTime;
  found.nFileSizeHigh = data.nFileSizeHigh;
  found.nFileSizeLow = data.nFileSizeLow;
  return true;
}
