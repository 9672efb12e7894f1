// The posted reports of a worker thread to the window thread: progress at most every
// ProgressPeriod ms, one at the end. Each carries the worker's generation, so a report that
// arrives after the window thread stopped that worker itself is dropped.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstdint>

struct WorkerReports {
  void (*onProgress)();  // both run on the window thread
  void (*onEnd)();
  uint32_t generation;   // written by the window thread before the worker starts
  bool current;          // the window thread's: the worker runs and was not stopped
  std::atomic<bool> progressWaiting;
};

// The window thread's side: before the worker starts, and once it has been stopped.
void WorkerReportsBegin(WorkerReports& reports);
void WorkerReportsEnd(WorkerReports& reports);
// The worker's side; lastReport is its own tick count of the last progress report.
void WorkerReportProgress(WorkerReports& reports, DWORD& lastReport);
void WorkerReportEnd(WorkerReports& reports);
// The NotificationWindow's handler of WorkerReportMessage.
void WorkerReportTake(WPARAM reports, LPARAM value);
