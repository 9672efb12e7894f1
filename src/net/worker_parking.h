// A worker thread kept for the connection: parked between files, handed each new one by the
// window thread, told at the connection's end to quit.
#pragma once
#include <windows.h>
#include <atomic>
#include "net/worker_reports.h"

struct WorkerParking {
  HANDLE handed;  // the window thread has handed a file (or, with quit, the end)
  HANDLE parked;  // the thread is done with its file, its end report posted
  bool quit;
};

// The events, once; false when they cannot be made.
bool WorkerParkingPrepare(WorkerParking& parking);
// The thread's side: runs each file handed, stores its outcome and reports its end before it
// parks again, so that the report carries its own file's generation; returns on quit.
void WorkerServeFiles(WorkerParking& parking, WorkerReports& reports, std::atomic<int>& outcome,
                      int (*run)());
// The window thread's side: hands a file, waits until the thread is parked again, and ends a
// parked thread (closing its handle).
void WorkerHandFile(WorkerParking& parking);
void WorkerAwaitParked(WorkerParking& parking);
void WorkerQuit(WorkerParking& parking, HANDLE& thread);
