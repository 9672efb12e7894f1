// The log kept beside the program in VOK$LOG.TXT, so that what happened in an earlier run can
// still be read: every line of every run appended, about 1 MiB at most.
#pragma once
#include <cstdint>

extern const char LogFileName[];             // "VOK$LOG.TXT"
constexpr uint64_t LogFileLimit = 1 << 20;   // past it, the oldest half goes (whole lines)
constexpr unsigned LogFileLongestLine = 65536;   // a longer text is cut there, as the LogBuffer cuts it

// Opens folder\VOK$LOG.TXT to append every line logged from now on; false when it cannot be
// opened, and then no file keeps the log for the rest of the run.
bool LogFileStart(const char* folder);
// One line for the file: the text, which carries no line end, and CR LF.
void LogFileNote(const char* text);
// Closes the file; later lines reach no file.
void LogFileStop();
// The full path of the file, once started.
const char* LogFilePath();
// Told once, soon after the file could not be opened or written (the log is to say so): a
// failure must never stop or slow the program, so the file is given up for the run.
void LogFileFailureReportTo(void (*report)());
