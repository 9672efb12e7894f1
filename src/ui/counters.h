// The error and warning counters: each counted failure or warning plays its sound and
// rewrites the counter pane (the counts themselves are the log's, ground/log.h).
#pragma once

void CountError();
void CountWarning();
// The counter pane's text for the given counts, in the current Language.
const char* CounterText(int errors, int warnings);
