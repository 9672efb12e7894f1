// The shared formatter and the log: the LogBuffer behind the log window, the lines the
// six-line latest-log pane has still to show, and what the log window's pane still lacks.
#include "ground/log.h"
#include "ground/app_state.h"
#include "ground/log_file.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LogRecord Log;
LatestPendingRecord LatestPending;
LogMirrorRecord LogMirror;
const char DashedSeparator[] =
    "-----------------------------------------------------------------------------";
static void (*LineLogged)(bool whileShown);

void LogViewSet(void (*lineLogged)(bool whileShown)) { LineLogged = lineLogged; }

static char FormatBuffer[FormatBufferSize];
static_assert(LogFileLongestLine >= FormatBufferSize, "the log file takes every line the formatter makes");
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

static int LineEndCount(const char* text, size_t length) {
  int count = 0;
  for (const char* at = text; at + 1 < text + length; ++at)
    if (at[0] == '\r' && at[1] == '\n') ++count;
  return count;
}

size_t KeepLastLines(char* text, size_t length, int lines) {
  int surplus = LineEndCount(text, length) - lines;
  if (surplus <= 0) return length;
  const char* start = text;
  for (; surplus > 0; --surplus) start = strstr(start, "\r\n") + 2;
  size_t kept = length - size_t(start - text);
  memmove(text, start, kept + 1);
  return kept;
}

static void LatestLogPaneNote(const char* text) {
  // A text longer than the shared formatter makes is cut, as the LogBuffer cuts it.
  size_t textLength = strnlen(text, FormatBufferSize);
  char* end = LatestPending.text + LatestPending.length;
  memcpy(end, text, textLength);
  memcpy(end + textLength, "\r\n", 3);
  const int added = LineEndCount(end, textLength + 2);
  LatestPending.length += textLength + 2;
  if (LineEndCount(LatestPending.text, LatestPending.length) >= LatestLogCapacity) LatestPending.replacesPane = true;
  LatestPending.length = KeepLastLines(LatestPending.text, LatestPending.length, LatestLogCapacity);
  const int lines = Log.LatestLogLines + added;
  Log.LatestLogLines = lines > LatestLogCapacity ? LatestLogCapacity : lines;
}

// The LogBuffer's length and last bytes as the log last left it.
static size_t LeftLength;
static char LeftTail[32];

static void LeftNote(size_t length) {
  LeftLength = length;
  size_t tail = LeftLength < sizeof LeftTail ? LeftLength : sizeof LeftTail;
  memset(LeftTail, 0, sizeof LeftTail);
  memcpy(LeftTail, Log.LogBuffer + LeftLength - tail, tail);
}

bool LogBufferAsLeft(size_t length) {
  if (length != LeftLength) return false;
  size_t tail = length < sizeof LeftTail ? length : sizeof LeftTail;
  return memcmp(LeftTail, Log.LogBuffer + length - tail, tail) == 0;
}

static int CharacterCount(const char* text, size_t bytes) {
  int count = 0;
  for (const char* at = text; at < text + bytes && *at; at = CharNextExA(0, at, 0)) ++count;
  return count;
}

// A visible log window keeps the user's reading position; Refresh brings it up to date.
static bool LogWindowShown() { return App.LogWindow != nullptr && IsWindowVisible(App.LogWindow); }

// The oldest whole lines go until the text and its CR LF fit; a buffer without a line end
// left takes nothing. The buffer's length is taken once: a full 64 KiB log was scanned a
// dozen times per line. True when the line reached the buffer while the log window showed.
static bool LogBufferAppend(const char* text) {
  const size_t textLength = strlen(text);
  size_t used = strlen(Log.LogBuffer);
  if (!LogBufferAsLeft(used) || !LogMirror.current) LogMirror.setWholeDue = true;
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
    if (LogMirror.droppedBytes + lineBytes <= LogMirror.paneBytes)
      LogMirror.droppedCharacters += CharacterCount(Log.LogBuffer + cut, lineBytes);
    LogMirror.droppedBytes += lineBytes;
    cut += lineBytes;
  }
  if (cut != 0) {
    memmove(Log.LogBuffer, Log.LogBuffer + cut, used - cut + 1);
    used -= cut;
  }
  if (!fits) return false;
  memcpy(Log.LogBuffer + used, text, textLength);
  memcpy(Log.LogBuffer + used + textLength, "\r\n", 3);
  LeftNote(used + textLength + 2);
  LogMirror.due = true;
  if (!LogWindowShown()) return false;
  LogMirror.current = false;
  return true;
}

// Each line reaches the LogBuffer at once and in order; the panes that mirror it follow at
// the view's next catch-up; the log file takes it at once.
void AppendLog(const char* text) {
  if (SeparatorRefused(text)) return;
  LatestLogPaneNote(text);
  const bool whileShown = LogBufferAppend(text);
  LogFileNote(text);
  if (LineLogged) LineLogged(whileShown);
}
