// The texts of amounts and durations, in the current language.
#include "ground/amount_text.h"
#include <cstdio>
#include "ground/app_state.h"

void AmountText(uint64_t bytes, char* text, size_t size) {
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
  if (bytes < 1000) {
    snprintf(text, size, "%llu B", (unsigned long long)bytes);
    return;
  }
  // Tenths of the unit, rounded down, so that 999,999 bytes never show as "1000.0 KB".
  uint64_t tenths = bytes / 100;
  int unit = 0;
  while (tenths >= 10000 && unit < 4) {
    tenths /= 1000;
    ++unit;
  }
  snprintf(text, size, "%llu.%llu %s", (unsigned long long)(tenths / 10), (unsigned long long)(tenths % 10),
           units[unit]);
}

const char* PluralEnding(uint64_t count) { return count == 1 || App.Language == LanguageJapanese ? "" : "s"; }

void DurationText(uint64_t seconds, char* text, size_t size) {
  unsigned long long hours = seconds / 3600, minutes = (seconds / 60) % 60, rest = seconds % 60;
  if (hours > 0)
    snprintf(text, size, Text("%llu h %02llu min", "%llu 時間 %02llu 分"), hours, minutes);
  else if (minutes > 0)
    snprintf(text, size, Text("%llu min %02llu s", "%llu 分 %02llu 秒"), minutes, rest);
  else
    snprintf(text, size, Text("%llu s", "%llu 秒"), rest);
}
