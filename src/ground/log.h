// The log: the shared formatter, the LogBuffer and the lines the latest-log pane has still to
// show, the error and warning counts, and event sounds. It only notes; the view (ui/log_panes,
// ui/counters, ui/display_batch) shows what it noted when it catches up.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

constexpr unsigned FormatBufferSize = 65536;
constexpr unsigned LogBufferSize = 65536;
extern const char DashedSeparator[];   // 77 hyphens

struct LogRecord {
  char LogBuffer[LogBufferSize];   // the whole log, CR LF per line, oldest first
  int LatestLogLines;              // lines in the latest-log pane, 0..6
  int LastLogWasSeparator;
  int ErrorCount;                  // saturates at 99,999
  int WarningCount;
};
extern LogRecord Log;

// The lines logged since the latest-log pane was last brought up to date, at most its last
// six. The pane keeps its last six lines whatever the texts hold: a text with line ends of
// its own adds as many lines, and the oldest go however many they are.
constexpr size_t LatestPendingSize = 8 * FormatBufferSize;
struct LatestPendingRecord {
  char text[LatestPendingSize];
  size_t length;
  bool replacesPane;               // six lines pending: the pane's own lines all go
};
extern LatestPendingRecord LatestPending;

// The hidden log pane, once set to the whole LogBuffer, is kept equal to it by editing only
// its ends: setting 64 KiB of text anew for every line made each logged line cost
// milliseconds, which a folder of many small files pays per file on both sides. The edits
// wait for the next catch-up: by then the pane's first droppedBytes left the LogBuffer and
// whatever follows its paneBytes is new.
struct LogMirrorRecord {
  bool current;                    // the pane holds the buffer as the last catch-up left it
  size_t paneBytes;
  size_t droppedBytes;
  int droppedCharacters;
  bool setWholeDue;
  bool due;
};
extern LogMirrorRecord LogMirror;

// printf-style into the one shared 65,536-byte buffer; valid until the next call.
const char* FormatText(const char* format, ...);
void AppendLog(const char* text);
// The view that follows the log: told of each line logged, with whether the line reached the
// LogBuffer while the log window was shown (its Refresh button then appears).
void LogViewSet(void (*lineLogged)(bool whileShown));
// Whether the LogBuffer still holds what the log last left in it (length and last bytes): a
// buffer changed behind the log's back (erased, or written by a test) is set whole again.
bool LogBufferAsLeft(size_t length);
// Cuts a text of whole lines (each ending with CR LF) to its last `lines` lines.
size_t KeepLastLines(char* text, size_t length, int lines);
// Plays ExecutableFolder\fileName asynchronously, silently when missing.
void PlaySoundFile(const char* fileName);
