// The shared formatter and the log: the six-line latest-log pane of the main window and the
// LogBuffer behind the log window.
#include "app/log.h"
#include "app/app_state.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LogRecord Log;
const char DashedSeparator[] =
    "-----------------------------------------------------------------------------";

static char FormatBuffer[FormatBufferSize];
constexpr int LatestLogCapacity = 6;

const char* FormatText(const char* format, ...) {
  memset(FormatBuffer, 0, sizeof FormatBuffer);
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(FormatBuffer, sizeof FormatBuffer, format, arguments);
  va_end(arguments);
  return FormatBuffer;
}

// Two separators in a row would only mark the same idle state twice.
static bool SeparatorRefused(const char* text) {
  if (strcmp(text, DashedSeparator) != 0) {
    Log.LastLogWasSeparator = 0;
    return false;
  }
  if (Log.LastLogWasSeparator) return true;
  Log.LastLogWasSeparator = 1;
  return false;
}

static void AppendBounded(char* destination, size_t size, const char* text) {
  size_t used = strlen(destination);
  if (used + 1 >= size) return;
  strncat(destination, text, size - used - 1);
}

static int LineEndCount(const char* text) {
  int count = 0;
  for (const char* at = strstr(text, "\r\n"); at != nullptr; at = strstr(at + 2, "\r\n")) ++count;
  return count;
}

// The pane keeps its last six lines whatever the text holds: a text with line ends of its
// own adds as many lines, and the oldest go however many they are.
static bool LatestLogPaneAppend(const char* text) {
  HWND pane = Main.LatestLogPane;
  size_t size = static_cast<size_t>(SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0)) + strlen(text) + 10;
  char* kept = static_cast<char*>(calloc(size, 1));
  if (kept == nullptr) return false;
  GetWindowTextA(pane, kept, static_cast<int>(size - 1));
  AppendBounded(kept, size, text);
  AppendBounded(kept, size, "\r\n");
  char* start = kept;
  int lines = LineEndCount(kept);
  for (; lines > LatestLogCapacity; --lines) start = strstr(start, "\r\n") + 2;
  Log.LatestLogLines = lines;
  SetWindowTextA(pane, start);
  free(kept);
  // Scrolling to the end and one line back keeps the newest line at the bottom.
  SendMessageA(pane, EM_LINESCROLL, 0, 100);
  SendMessageA(pane, EM_LINESCROLL, 0, -1);
  return true;
}

// The hidden log pane, once set to the whole LogBuffer, is kept equal to it by editing only
// its ends: setting 64 KiB of text anew for every line made each logged line cost
// milliseconds, which a folder of many small files pays per file on both sides.
static HWND MirroredPane;
// The LogBuffer's length and last bytes as the pane mirrors them, so that a buffer changed
// behind the log's back (erased, or written by a test) is set whole again.
static size_t MirroredLength;
static char MirroredTail[32];

static void MirrorNote() {
  MirroredLength = strlen(Log.LogBuffer);
  size_t tail = MirroredLength < sizeof MirroredTail ? MirroredLength : sizeof MirroredTail;
  memset(MirroredTail, 0, sizeof MirroredTail);
  memcpy(MirroredTail, Log.LogBuffer + MirroredLength - tail, tail);
}

static bool MirrorHolds(size_t length) {
  if (MirroredPane != LogWin.LogPane || LogWin.LogPane == nullptr || length != MirroredLength)
    return false;
  size_t tail = length < sizeof MirroredTail ? length : sizeof MirroredTail;
  return memcmp(MirroredTail, Log.LogBuffer + length - tail, tail) == 0;
}

static int CharacterCount(const char* text, size_t bytes) {
  int count = 0;
  for (const char* at = text; at < text + bytes && *at; at = CharNextExA(0, at, 0)) ++count;
  return count;
}

static void LogPaneSetWhole() {
  SendMessageA(LogWin.LogPane, EM_SETLIMITTEXT, LogBufferSize, 0);
  SetWindowTextA(LogWin.LogPane, Log.LogBuffer);
  MirroredPane = LogWin.LogPane;
  MirrorNote();
}

// droppedText: the oldest lines that left the LogBuffer for this line, line: the new line
// with its CR LF. The caret and view go back to the start, where setting the text leaves them.
static void LogPaneFollow(bool mirrored, const char* droppedText, size_t droppedBytes, const char* line) {
  if (!mirrored) {
    LogPaneSetWhole();
    return;
  }
  HWND pane = LogWin.LogPane;
  if (droppedBytes != 0) {
    SendMessageA(pane, EM_SETSEL, 0, CharacterCount(droppedText, droppedBytes));
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  }
  int end = GetWindowTextLengthA(pane);
  SendMessageA(pane, EM_SETSEL, end, end);
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
  SendMessageA(pane, EM_SETSEL, 0, 0);
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
  MirrorNote();
}

// Called when the log window sets its pane itself (Refresh, Erase).
void LogPaneReplaced() { MirroredPane = nullptr; }

static void LogBufferAppend(const char* text) {
  size_t textLength = strlen(text);
  static char dropped[LogBufferSize];
  size_t droppedBytes = 0;
  const bool mirrored = MirrorHolds(strlen(Log.LogBuffer));
  while (strlen(Log.LogBuffer) + textLength + 3 >= LogBufferSize) {
    char* lineFeed = strchr(Log.LogBuffer, '\n');
    if (lineFeed == nullptr) return;
    size_t lineBytes = size_t(lineFeed + 1 - Log.LogBuffer);
    if (droppedBytes + lineBytes < sizeof dropped) memcpy(dropped + droppedBytes, Log.LogBuffer, lineBytes);
    droppedBytes += lineBytes;
    memmove(Log.LogBuffer, lineFeed + 1, strlen(lineFeed + 1) + 1);
  }
  size_t usedBefore = strlen(Log.LogBuffer);
  AppendBounded(Log.LogBuffer, LogBufferSize, text);
  AppendBounded(Log.LogBuffer, LogBufferSize, "\r\n");
  // A visible log window keeps the user's reading position; Refresh brings it up to date.
  if (App.LogWindow != nullptr && IsWindowVisible(App.LogWindow)) {
    ShowWindow(LogWin.RefreshButton, SW_SHOW);
    MirroredPane = nullptr;
  } else if (droppedBytes >= sizeof dropped) {
    LogPaneSetWhole();
  } else {
    LogPaneFollow(mirrored, dropped, droppedBytes, Log.LogBuffer + usedBefore);
  }
}

void AppendLog(const char* text) {
  if (SeparatorRefused(text)) return;
  if (!LatestLogPaneAppend(text)) return;
  LogBufferAppend(text);
}
