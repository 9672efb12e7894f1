// WholeFileRead and WholeFileReplace for the trust file and the identity key: MoveFileExA with
// MOVEFILE_REPLACE_EXISTING swaps the whole new file in at once, so a reader sees either the
// old file or the new one, never half of the new.
#include "ground/whole_file.h"
#include <windows.h>
#include <cstdio>

WholeFileOutcome WholeFileRead(const char* path, void* buffer, size_t capacity, size_t* length) {
  *length = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WholeFileMissing
                                                                          : WholeFileUnreadable;
  }
  LARGE_INTEGER size = {};
  WholeFileOutcome outcome = WholeFileUnreadable;
  if (GetFileSizeEx(file, &size)) {
    if (static_cast<unsigned long long>(size.QuadPart) > capacity) {
      outcome = WholeFileTooLarge;
    } else {
      DWORD read = 0;
      DWORD wanted = static_cast<DWORD>(size.QuadPart);
      if (ReadFile(file, buffer, wanted, &read, nullptr) && read == wanted) {
        *length = read;
        outcome = WholeFileDone;
      }
    }
  }
  CloseHandle(file);
  return outcome;
}

bool WholeFileReplace(const char* path, const void* data, size_t length) {
  char newPath[MAX_PATH + 8];
  int made = snprintf(newPath, sizeof newPath, "%s.NEW", path);
  if (made < 0 || static_cast<size_t>(made) >= sizeof newPath || length > 0x7FFFFFFF) return false;
  HANDLE file = CreateFileA(newPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool done = WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) &&
              written == length && FlushFileBuffers(file);
  CloseHandle(file);
  if (done)
    done = MoveFileExA(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!done) DeleteFileA(newPath);
  return done;
}
