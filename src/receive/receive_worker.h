// The receiving worker: threads kept for the connection that own the DataChannel's reads and
// the file's writes while a file's data flows, and report back to the window thread by posted
// messages.
#pragma once
#include <windows.h>
#include <cstdint>

enum ReceiveWorkerOutcome : int {
  ReceiveWorkerRunning = 0,
  ReceiveWorkerComplete,       // the announced size is written
  ReceiveWorkerOverrun,        // written, and more bytes wait behind the file's end
  ReceiveWorkerAbortReached,   // the offset of ABORT AT is reached
  ReceiveWorkerWriteFailed,    // the block that failed is counted as received, discarded
  ReceiveWorkerPeerClosed,
  ReceiveWorkerSocketFailed,
  ReceiveWorkerStopped,
};

// Whom the worker's reports reach on the window thread: its progress, its end (outcome and
// error), and what a worker that had ended by itself was found to have done when stopped.
struct ReceiveWorkerListener {
  void (*progressed)();
  void (*finished)(int outcome, uint32_t error);
  void (*endedBeforeStop)(int outcome);
};
void ReceiveWorkerReportTo(const ReceiveWorkerListener& listener);

// Below this rest of a file the window thread's own reads cost less than handing the file to
// the worker (measured under Wine between two VOKs that pipeline their round trips, when a
// first read took 160 KiB: 1 MiB files took 7.3 ms each with the worker and 8.5-9.5 ms
// without). The first read now takes up to 1 MiB, so most files of 1 MiB never need it.
constexpr uint64_t ReceiveWorkerLeastBytes = 262144;

// Starts the worker for Receiver's open file and the DataChannel's socket; false when it
// could not start (the window thread then goes on reading itself).
bool ReceiveWorkerStart();
bool ReceiveWorkerActive();
// Brings Receiver.ReceivedBytes and the speed history up to what the running worker wrote.
void ReceiveWorkerCatchUp();
// Tells the running worker to stop at this received offset (ABORT AT).
void ReceiveWorkerStopAt(uint64_t offset);
// Stops the worker and waits until it is parked; Receiver.ReceivedBytes then counts what it
// wrote.
void ReceiveWorkerStop();
// Stops the worker and ends its parked threads (the DataChannel's reset calls it).
void ReceiveWorkerEnd();
