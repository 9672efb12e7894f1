// The shared formatter and the log: the six-line latest-log pane of the main window and the
// LogBuffer behind the log window.
#include "app/log.h"
#include "app/app_state.h"
#include "ui/display_batch.h"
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

static int LineEndCount(const char* text, size_t length) {
  int count = 0;
  for (const char* at = text; at + 1 < text + length; ++at)
    if (at[0] == '\r' && at[1] == '\n') ++count;
  return count;
}

// Cuts a text of whole lines (each ending with CR LF) to its last `lines` lines.
static size_t KeepLastLines(char* text, size_t length, int lines) {
  int surplus = LineEndCount(text, length) - lines;
  if (surplus <= 0) return length;
  const char* start = text;
  for (; surplus > 0; --surplus) start = strstr(start, "\r\n") + 2;
  size_t kept = length - size_t(start - text);
  memmove(text, start, kept + 1);
  return kept;
}

// The lines logged since the pane was last brought up to date, at most its last six. The
// pane keeps its last six lines whatever the texts hold: a text with line ends of its own
// adds as many lines, and the oldest go however many they are.
constexpr size_t LatestPendingSize = 8 * FormatBufferSize;
static char LatestPending[LatestPendingSize];
static size_t LatestPendingLength;
static bool LatestPendingReplacesPane;   // six lines pending: the pane's own lines all go

static void LatestLogPaneNote(const char* text) {
  // A text longer than the shared formatter makes is cut, as the LogBuffer cuts it.
  size_t textLength = strnlen(text, FormatBufferSize);
  memcpy(LatestPending + LatestPendingLength, text, textLength);
  memcpy(LatestPending + LatestPendingLength + textLength, "\r\n", 3);
  const int added = LineEndCount(LatestPending + LatestPendingLength, textLength + 2);
  LatestPendingLength += textLength + 2;
  if (LineEndCount(LatestPending, LatestPendingLength) >= LatestLogCapacity) LatestPendingReplacesPane = true;
  LatestPendingLength = KeepLastLines(LatestPending, LatestPendingLength, LatestLogCapacity);
  const int lines = Log.LatestLogLines + added;
  Log.LatestLogLines = lines > LatestLogCapacity ? LatestLogCapacity : lines;
}

static void LatestLogPaneCatchUp() {
  if (LatestPendingLength == 0) return;
  HWND pane = Main.LatestLogPane;
  if (LatestPendingReplacesPane) {
    SetWindowTextA(pane, LatestPending);
  } else {
    size_t size = static_cast<size_t>(GetWindowTextLengthA(pane)) + LatestPendingLength + 10;
    char* kept = static_cast<char*>(calloc(size, 1));
    if (kept == nullptr) return;
    GetWindowTextA(pane, kept, static_cast<int>(size - 1));
    AppendBounded(kept, size, LatestPending);
    KeepLastLines(kept, strlen(kept), LatestLogCapacity);
    SetWindowTextA(pane, kept);
    free(kept);
  }
  LatestPendingLength = 0;
  LatestPending[0] = 0;
  LatestPendingReplacesPane = false;
  // Scrolling to the end and one line back keeps the newest line at the bottom.
  SendMessageA(pane, EM_LINESCROLL, 0, 100);
  SendMessageA(pane, EM_LINESCROLL, 0, -1);
}

// The hidden log pane, once set to the whole LogBuffer, is kept equal to it by editing only
// its ends: setting 64 KiB of text anew for every line made each logged line cost
// milliseconds, which a folder of many small files pays per file on both sides. The edits
// wait for the next catch-up: by then the pane's first DroppedBytes left the LogBuffer and
// whatever follows its PaneBytes is new.
static HWND MirroredPane;
static size_t PaneBytes;
static size_t DroppedBytes;
static int DroppedCharacters;
static bool PaneSetWholeDue;
static bool PaneDue;
// The LogBuffer's length and last bytes as the log last left it, so that a buffer changed
// behind the log's back (erased, or written by a test) is set whole again.
static size_t LeftLength;
static char LeftTail[32];

static void LeftNote(size_t length) {
  LeftLength = length;
  size_t tail = LeftLength < sizeof LeftTail ? LeftLength : sizeof LeftTail;
  memset(LeftTail, 0, sizeof LeftTail);
  memcpy(LeftTail, Log.LogBuffer + LeftLength - tail, tail);
}

static bool LeftHolds(size_t length) {
  if (length != LeftLength) return false;
  size_t tail = length < sizeof LeftTail ? length : sizeof LeftTail;
  return memcmp(LeftTail, Log.LogBuffer + length - tail, tail) == 0;
}

static int CharacterCount(const char* text, size_t bytes) {
  int count = 0;
  for (const char* at = text; at < text + bytes && *at; at = CharNextExA(0, at, 0)) ++count;
  return count;
}

static void LogPaneSetWhole() {
  SendMessageA(LogWin.LogPane, EM_SETLIMITTEXT, LogBufferSize, 0);
  SetWindowTextA(LogWin.LogPane, Log.LogBuffer);
}

// The caret and view go back to the start, where setting the text leaves them.
static void LogPaneFollow() {
  HWND pane = LogWin.LogPane;
  if (DroppedCharacters != 0) {
    SendMessageA(pane, EM_SETSEL, 0, DroppedCharacters);
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  }
  int end = GetWindowTextLengthA(pane);
  SendMessageA(pane, EM_SETSEL, end, end);
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Log.LogBuffer + (PaneBytes - DroppedBytes)));
  SendMessageA(pane, EM_SETSEL, 0, 0);
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

// A visible log window keeps the user's reading position; Refresh brings it up to date.
static bool LogWindowShown() { return App.LogWindow != nullptr && IsWindowVisible(App.LogWindow); }

static void LogPaneCatchUp() {
  if (!PaneDue || LogWin.LogPane == nullptr || LogWindowShown()) return;
  const size_t length = strlen(Log.LogBuffer);
  if (PaneSetWholeDue || !LeftHolds(length) || MirroredPane != LogWin.LogPane || DroppedBytes > PaneBytes)
    LogPaneSetWhole();
  else
    LogPaneFollow();
  MirroredPane = LogWin.LogPane;
  PaneBytes = length;
  DroppedBytes = 0;
  DroppedCharacters = 0;
  PaneSetWholeDue = false;
  PaneDue = false;
  LeftNote(length);
}

// Called when the log window sets its pane itself (Refresh, Erase).
void LogPaneReplaced() { MirroredPane = nullptr; }

void LogPanesCatchUp(bool hiddenPaneToo) {
  LatestLogPaneCatchUp();
  if (hiddenPaneToo) LogPaneCatchUp();
}

// The oldest whole lines go until the text and its CR LF fit; a buffer without a line end
// left takes nothing. The buffer's length is taken once: a full 64 KiB log was scanned a
// dozen times per line.
static void LogBufferAppend(const char* text) {
  const size_t textLength = strlen(text);
  size_t used = strlen(Log.LogBuffer);
  if (!LeftHolds(used) || MirroredPane != LogWin.LogPane || LogWin.LogPane == nullptr) PaneSetWholeDue = true;
  size_t cut = 0;
  bool fits = true;
  while (used - cut + textLength + 3 >= LogBufferSize) {
    const char* lineFeed = static_cast<const char*>(memchr(Log.LogBuffer + cut, '\n', used - cut));
    if (lineFeed == nullptr) {
      fits = false;
      break;
    }
    size_t lineBytes = size_t(lineFeed + 1 - (Log.LogBuffer + cut));
    // Lines the pane never held need no edit; once they go, the pane is set whole.
    if (DroppedBytes + lineBytes <= PaneBytes) DroppedCharacters += CharacterCount(Log.LogBuffer + cut, lineBytes);
    DroppedBytes += lineBytes;
    cut += lineBytes;
  }
  if (cut != 0) {
    memmove(Log.LogBuffer, Log.LogBuffer + cut, used - cut + 1);
    used -= cut;
  }
  if (!fits) return;
  memcpy(Log.LogBuffer + used, text, textLength);
  memcpy(Log.LogBuffer + used + textLength, "\r\n", 3);
  LeftNote(used + textLength + 2);
  PaneDue = true;
  if (LogWindowShown()) {
    ShowWindow(LogWin.RefreshButton, SW_SHOW);
    MirroredPane = nullptr;
  }
}

// Each line reaches the LogBuffer at once and in order; the panes that mirror it follow at
// the next catch-up.
void AppendLog(const char* text) {
  if (SeparatorRefused(text)) return;
  LatestLogPaneNote(text);
  LogBufferAppend(text);
  DisplayCatchUpWhenDue();
}
