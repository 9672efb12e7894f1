// Reporting to the user: the shared formatter, the log (latest-log pane and LogBuffer),
// the error and warning counters with their sounds, event sounds and the free-space line.
#pragma once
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

// printf-style into the one shared 65,536-byte buffer; valid until the next call.
const char* FormatText(const char* format, ...);
void AppendLog(const char* text);
// The log window set its pane to a text of its own; the next line sets the whole log again.
void LogPaneReplaced();
// Brings the latest-log pane, and the hidden log pane when asked, up to date with the lines
// logged since.
void LogPanesCatchUp(bool hiddenPaneToo);
void CountError();
void CountWarning();
// The counter pane's text for the given counts, in the current Language.
const char* CounterText(int errors, int warnings);
// The free-space line: "Free Space:  n Byte (m MB)", or the Unknown text when not known.
const char* FreeSpaceText(bool known, uint64_t freeBytes);
// Plays ExecutableFolder\fileName asynchronously, silently when missing.
void PlaySoundFile(const char* fileName);
// Reads the free space of SaveToFolder's volume and writes the free-space panes.
bool UpdateFreeSpace();
// After a received file: the panes' next catch-up reads the free space again. Only the
// panes show it then; a CREATE reads it itself before comparing a size with it.
void UpdateFreeSpaceLater();
// Reads the free space again if UpdateFreeSpaceLater asked for it since the last reading.
void FreeSpaceCatchUp();
