// The error and warning counters: each counted failure or warning plays its sound and
// rewrites the counter pane (the counts are the log's record, ground/log.h).
#include "ui/counters.h"
#include "ground/log.h"
#include "ground/app_state.h"
#include "ui/main_window.h"

constexpr int CounterLimit = 99999;

const char* CounterText(int errors, int warnings) {
  if (App.Language == LanguageJapanese)
    return FormatText("エラー %d回    警告 %d回", errors, warnings);
  return FormatText("%d Error%c  %d Warning%c", errors, errors > 1 ? 's' : ' ', warnings,
                    warnings > 1 ? 's' : ' ');
}

static void CounterCount(int& count, const char* sound) {
  if (count < CounterLimit) count++;
  PlaySoundFile(sound);
  SetWindowTextA(Main.CounterPane, CounterText(Log.ErrorCount, Log.WarningCount));
}

void CountError() { CounterCount(Log.ErrorCount, "Error.wav"); }
void CountWarning() { CounterCount(Log.WarningCount, "Warning.wav"); }
