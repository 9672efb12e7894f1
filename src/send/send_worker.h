// The sending worker: a thread that reads the file being sent and hands it to the
// DataChannel's socket while its data flows, reporting to the window thread by messages.
#pragma once
#include <cstdint>

enum SendWorkerOutcome : int {
  SendWorkerRunning = 0,
  SendWorkerComplete,      // every byte to read was handed to the socket
  SendWorkerReadFailed,    // a chunk could not be read whole; none of it was sent
  SendWorkerSocketFailed,
  SendWorkerStopped,
};

// Whom the worker's reports reach on the window thread: its progress, its end (outcome and
// error), and what a worker that had ended by itself was found to have done when stopped.
struct SendWorkerListener {
  void (*progressed)();
  void (*finished)(int outcome, uint32_t error);
  void (*endedBeforeStop)(int outcome);
};
void SendWorkerReportTo(const SendWorkerListener& listener);

// Starts the worker for Sender's open file and its BytesToRead; false when it could not
// start (the window thread then sends through the DataChannel's buffer itself).
bool SendWorkerStart();
bool SendWorkerActive();
// Stops the worker and waits for it; Sender.BytesToRead then counts exactly the bytes not
// handed to the socket.
void SendWorkerStop();
// Brings Sender.BytesToRead and the speed history up to what the running worker has sent.
void SendWorkerCatchUp();
