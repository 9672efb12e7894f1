// The log's panes catch up with the log: the latest-log pane takes the pending lines, the
// hidden log window's pane is edited at its ends to equal the LogBuffer again.
#include "ui/log_panes.h"
#include "ui/controls.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include <cstdlib>
#include <cstring>

constexpr int LatestLogCapacity = 6;

static void AppendBounded(char* destination, size_t size, const char* text) {
  size_t used = strlen(destination);
  if (used + 1 >= size) return;
  strncat(destination, text, size - used - 1);
}

static void LatestLogPaneCatchUp() {
  if (LatestPending.length == 0) return;
  HWND pane = Main.LatestLogPane;
  if (LatestPending.replacesPane) {
    SetWindowTextA(pane, LatestPending.text);
  } else {
    size_t size = static_cast<size_t>(GetWindowTextLengthA(pane)) + LatestPending.length + 10;
    char* kept = static_cast<char*>(calloc(size, 1));
    if (kept == nullptr) return;
    GetWindowTextA(pane, kept, static_cast<int>(size - 1));
    AppendBounded(kept, size, LatestPending.text);
    KeepLastLines(kept, strlen(kept), LatestLogCapacity);
    SetWindowTextA(pane, kept);
    free(kept);
  }
  LatestPending.length = 0;
  LatestPending.text[0] = 0;
  LatestPending.replacesPane = false;
  // Scrolling to the end and one line back keeps the newest line at the bottom.
  SendMessageA(pane, EM_LINESCROLL, 0, 100);
  SendMessageA(pane, EM_LINESCROLL, 0, -1);
}

static void LogPaneSetWhole() {
  SendMessageA(LogWin.LogPane, EM_SETLIMITTEXT, LogBufferSize, 0);
  SetWindowTextA(LogWin.LogPane, Log.LogBuffer);
}

// The caret and view go back to the start, where setting the text leaves them.
static void LogPaneFollow() {
  HWND pane = LogWin.LogPane;
  if (LogMirror.droppedCharacters != 0) {
    SendMessageA(pane, EM_SETSEL, 0, LogMirror.droppedCharacters);
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  }
  int end = GetWindowTextLengthA(pane);
  SendMessageA(pane, EM_SETSEL, end, end);
  SendMessageA(pane, EM_REPLACESEL, FALSE,
               reinterpret_cast<LPARAM>(Log.LogBuffer + (LogMirror.paneBytes - LogMirror.droppedBytes)));
  SendMessageA(pane, EM_SETSEL, 0, 0);
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

// A visible log window keeps the user's reading position; Refresh brings it up to date.
static bool LogWindowShown() { return App.LogWindow != nullptr && IsWindowVisible(App.LogWindow); }

static void LogPaneCatchUp() {
  if (!LogMirror.due || LogWin.LogPane == nullptr || LogWindowShown()) return;
  const size_t length = strlen(Log.LogBuffer);
  if (LogMirror.setWholeDue || !LogBufferAsLeft(length) || !LogMirror.current ||
      LogMirror.droppedBytes > LogMirror.paneBytes)
    LogPaneSetWhole();
  else
    LogPaneFollow();
  LogMirror.current = true;
  LogMirror.paneBytes = length;
  LogMirror.droppedBytes = 0;
  LogMirror.droppedCharacters = 0;
  LogMirror.setWholeDue = false;
  LogMirror.due = false;
}

void LogPaneReplaced() { LogMirror.current = false; }

void LogPanesCatchUp(bool hiddenPaneToo) {
  LatestLogPaneCatchUp();
  if (hiddenPaneToo) LogPaneCatchUp();
}
