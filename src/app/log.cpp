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

// False when the pane held six lines without a line end, which loses the line entirely.
static bool LatestLogPaneAppend(const char* text) {
  HWND pane = Main.LatestLogPane;
  size_t size = static_cast<size_t>(SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0)) + strlen(text) + 10;
  char* kept = static_cast<char*>(calloc(size, 1));
  if (kept == nullptr) return false;
  GetWindowTextA(pane, kept, static_cast<int>(size - 1));
  char* start = kept;
  if (Log.LatestLogLines < LatestLogCapacity) {
    Log.LatestLogLines++;
  } else {
    char* lineEnd = strstr(kept, "\r\n");
    if (lineEnd == nullptr) {
      free(kept);
      return false;
    }
    start = lineEnd + 2;
  }
  AppendBounded(start, size - (start - kept), text);
  AppendBounded(start, size - (start - kept), "\r\n");
  SetWindowTextA(pane, start);
  free(kept);
  // Scrolling to the end and one line back keeps the newest line at the bottom.
  SendMessageA(pane, EM_LINESCROLL, 0, 100);
  SendMessageA(pane, EM_LINESCROLL, 0, -1);
  return true;
}

static void LogBufferAppend(const char* text) {
  size_t textLength = strlen(text);
  while (strlen(Log.LogBuffer) + textLength + 3 >= LogBufferSize) {
    char* lineFeed = strchr(Log.LogBuffer, '\n');
    if (lineFeed == nullptr) return;
    memmove(Log.LogBuffer, lineFeed + 1, strlen(lineFeed + 1) + 1);
  }
  AppendBounded(Log.LogBuffer, LogBufferSize, text);
  AppendBounded(Log.LogBuffer, LogBufferSize, "\r\n");
  // A visible log window keeps the user's reading position; Refresh brings it up to date.
  if (App.LogWindow != nullptr && IsWindowVisible(App.LogWindow))
    ShowWindow(LogWin.RefreshButton, SW_SHOW);
  else
    SetWindowTextA(LogWin.LogPane, Log.LogBuffer);
}

void AppendLog(const char* text) {
  if (SeparatorRefused(text)) return;
  if (!LatestLogPaneAppend(text)) return;
  LogBufferAppend(text);
}
