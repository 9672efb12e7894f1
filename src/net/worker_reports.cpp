// Posting a worker's reports to the NotificationWindow and taking them on the window thread.
#include "net/worker_reports.h"
#include "net/socket_endpoint.h"

constexpr DWORD ProgressPeriod = 100;

void WorkerReportsBegin(WorkerReports& reports) {
  ++reports.generation;
  reports.current = true;
  reports.progressWaiting.store(false);
}

void WorkerReportsEnd(WorkerReports& reports) { reports.current = false; }

// The value: the generation, shifted, and 1 for the report of the end.
static void Post(WorkerReports& reports, bool end) {
  PostMessageA(NotificationWindow(), WorkerReportMessage, reinterpret_cast<WPARAM>(&reports),
               LPARAM(reports.generation) << 1 | (end ? 1 : 0));
}

void WorkerReportProgress(WorkerReports& reports, DWORD& lastReport) {
  DWORD now = GetTickCount();
  if (now - lastReport < ProgressPeriod || reports.progressWaiting.exchange(true)) return;
  lastReport = now;
  Post(reports, false);
}

void WorkerReportEnd(WorkerReports& reports) { Post(reports, true); }

void WorkerReportTake(WPARAM target, LPARAM value) {
  WorkerReports& reports = *reinterpret_cast<WorkerReports*>(target);
  bool end = (value & 1) != 0;
  if (!end) reports.progressWaiting.store(false);
  if (!reports.current || uint32_t(value >> 1) != reports.generation) return;
  (end ? reports.onEnd : reports.onProgress)();
}
