// The parking of a worker thread between files, and its end with the connection.
#include "net/worker_parking.h"
#include <initializer_list>

// Two auto-reset events pass control back and forth: each file handed wakes the worker for one
// run, and its parked signal releases one wait.
bool WorkerParkingPrepare(WorkerParking& parking) {
  for (HANDLE* event : {&parking.handed, &parking.parked}) {
    if (!*event) *event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!*event) return false;
    // An event kept from earlier use may still be signalled, which would let the next wait through
    // at once.
    ResetEvent(*event);
  }
  parking.quit = false;
  return true;
}

void WorkerServeFiles(WorkerParking& parking, WorkerReports& reports, std::atomic<int>& outcome,
                      int (*run)()) {
  for (;;) {
    WaitForSingleObject(parking.handed, INFINITE);
    if (parking.quit) return;
    outcome.store(run());
    WorkerReportEnd(reports);
    SetEvent(parking.parked);
  }
}

void WorkerHandFile(WorkerParking& parking) { SetEvent(parking.handed); }

void WorkerAwaitParked(WorkerParking& parking) { WaitForSingleObject(parking.parked, INFINITE); }

void WorkerQuit(WorkerParking& parking, HANDLE& thread) {
  // Set before the event that wakes the worker to read it; the other way round, it could run again
  // instead of returning.
  parking.quit = true;
  SetEvent(parking.handed);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
  parking.quit = false;
}
