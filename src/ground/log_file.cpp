// The log file beside the program, appended to line by line through a handle kept open: the
// log is written on the window thread, and a folder of many small files logs thousands of
// lines a second. Measured under Wine: one WriteFile of a line costs about 3 µs, a reopen,
// write and close per line about 160 µs. Each line is in the system's hands at once, so a
// program killed right after still leaves it in the file.
#include "ground/log_file.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char LogFileName[] = "VOK$LOG.TXT";

static HANDLE File = INVALID_HANDLE_VALUE;
static char Path[1100];
static char Line[LogFileLongestLine + 2];
static uint64_t FileSize;
static UINT_PTR ReportTimer;
static void (*FailureReport)();

void LogFileFailureReportTo(void (*report)()) { FailureReport = report; }
const char* LogFilePath() { return Path; }

static void CALLBACK ReportTimerFired(HWND, UINT, UINT_PTR, DWORD) {
  KillTimer(nullptr, ReportTimer);
  ReportTimer = 0;
  if (FailureReport) FailureReport();
}

// The report waits for the message loop: a write fails inside AppendLog, whose caller may
// still use the formatter's text that the report's own line would overwrite.
static void GiveUp() {
  if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  File = INVALID_HANDLE_VALUE;
  if (ReportTimer == 0) ReportTimer = SetTimer(nullptr, 0, 0, ReportTimerFired);
}

// The newest half stays, from its first whole line on. Another copy of the program may append
// to the same file meanwhile: the handle kept for appending writes at whatever end it finds.
static bool Trim() {
  HANDLE file = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kept = DWORD(LogFileLimit / 2);
  char* newest = static_cast<char*>(malloc(kept));
  LARGE_INTEGER size = {};
  bool done = newest != nullptr && GetFileSizeEx(file, &size);
  if (done && uint64_t(size.QuadPart) > kept) {
    LARGE_INTEGER from = {}, zero = {};
    from.QuadPart = size.QuadPart - kept;
    DWORD read = 0, written = 0;
    done = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) && ReadFile(file, newest, kept, &read, nullptr);
    const char* lineFeed = static_cast<const char*>(memchr(newest, '\n', read));
    const DWORD start = lineFeed == nullptr ? read : DWORD(lineFeed + 1 - newest);
    done = done && SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) &&
           WriteFile(file, newest + start, read - start, &written, nullptr) && written == read - start &&
           SetEndOfFile(file);
    size.QuadPart = written;
  }
  free(newest);
  CloseHandle(file);
  FileSize = uint64_t(size.QuadPart);
  return done;
}

void LogFileNote(const char* text) {
  if (File == INVALID_HANDLE_VALUE) return;
  const size_t length = strnlen(text, LogFileLongestLine);
  memcpy(Line, text, length);
  memcpy(Line + length, "\r\n", 2);
  DWORD written = 0;
  if (!WriteFile(File, Line, DWORD(length + 2), &written, nullptr) || written != length + 2) {
    GiveUp();
    return;
  }
  FileSize += written;
  if (FileSize > LogFileLimit && !Trim()) GiveUp();
}

bool LogFileStart(const char* folder) {
  LogFileStop();
  std::snprintf(Path, sizeof Path, "%s\\%s", folder, LogFileName);
  // Appending only: every write lands at the end, also when another copy of the program in
  // the same folder appends too. Others may read the file while it is open.
  File = CreateFileA(Path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size = {};
  if (File == INVALID_HANDLE_VALUE || !GetFileSizeEx(File, &size)) {
    GiveUp();
    return false;
  }
  FileSize = uint64_t(size.QuadPart);
  if (FileSize > LogFileLimit && !Trim()) {
    GiveUp();
    return false;
  }
  return true;
}

void LogFileStop() {
  if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  File = INVALID_HANDLE_VALUE;
}
